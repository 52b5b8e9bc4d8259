#pragma once
// Base of every once-only trigger of the track: fires its reaction on the first member to enter.

#include "engine/core/Component.h"

namespace Core::Detect {

class PlayerHitDetector : public engine::Behaviour {
public:
    /// Set once the detector has fired (or its partner door has); never cleared.
    bool isTriggered = false;

    void OnTriggerEnter(engine::Collider& other) override;
    /// The reaction, run at most once.
    virtual void OnPlayerHit() = 0;
};

}  // namespace Core::Detect
