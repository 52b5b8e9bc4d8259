#pragma once
// Hazards that take members: a deadly wall and a gap members fall through.

#include "engine/core/Component.h"
#include "game/EngineFwd.h"

namespace Core::Detect {

/// Kills every crowd member that enters.
class CollideToDeath : public engine::Behaviour {
public:
    void OnTriggerEnter(engine::Collider& other) override;
};

/// Every crowd member that enters drops out of the crowd, falls 10 units and is destroyed.
class CollideToFall : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> container;  ///< new parent of falling members
    float duration = 0.7f;                      ///< fall time in seconds

    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace Core::Detect
