#pragma once
// Base of every once-only trigger of the track: fires its reaction on the first member to enter.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace Core::Detect {

class PlayerHitDetector : public engine::Behaviour {
public:
    /// Tag that crowd members carry while they can set off detectors.
    static constexpr const char* kPlayerTag = "Player";

    /// Set once the detector has fired (or its partner door has); never cleared.
    bool isTriggered = false;

    void OnTriggerEnter(engine::Collider& other) override;
    /// What a trigger entry does, given the entering collider's object: the first object tagged
    /// "Player" sets isTriggered and runs OnPlayerHit; everything later is ignored.
    void OnObjectEntered(engine::GameObject& entering);
    /// The reaction, run at most once.
    virtual void OnPlayerHit() = 0;
};

}  // namespace Core::Detect
