#pragma once
// Hazards that take members: a deadly wall and a gap members fall through.

#include "engine/core/Component.h"
#include "game/EngineFwd.h"

namespace Core::Detect {

/// Kills every crowd member that enters.
class CollideToDeath : public engine::Behaviour {
public:
    void OnTriggerEnter(engine::Collider& other) override;
    /// What a trigger entry does with the entering collider's object.
    void OnObjectEntered(engine::GameObject& entering);
};

/// Every crowd member that enters drops out of the crowd, falls 10 units and is destroyed.
class CollideToFall : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> container;  ///< new parent of falling members
    float duration = 0.7f;                      ///< fall time in seconds

    /// How far a member drops before it is destroyed.
    static constexpr float kFallDistance = 10.0f;

    void OnTriggerEnter(engine::Collider& other) override;
    /// What a trigger entry does with the entering collider's object.
    void OnObjectEntered(engine::GameObject& entering);
};

/// Seconds from the loss of the crowd's last member to the defeat popup.
inline constexpr float kHazardDefeatDelay = 1.0f;

}  // namespace Core::Detect
