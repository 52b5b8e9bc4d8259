#pragma once
// The blood tunnel finale: the crowd stops, the door opens and the survivors are drawn in.

#include "engine/core/Component.h"
#include "game/EngineFwd.h"
#include "game/track/PlayerHitDetector.h"

namespace Core::Boss {

class BloodTunnel : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> entryPoint;
    engine::Ref<engine::GameObject> tunnel;        ///< its children are exactly the members inside
    engine::Ref<engine::GameObject> tunnelCenter;
    float flowSpeed = 1.0f;                         ///< towards negative world x
    float centripetalSpeed = 1.0f;

    void OpenDoor();
    void CloseDoor();
    /// The door has finished opening (the event at the end of the door clip).
    void OnDoorOpened();
    void IncreaseCentripetalSpeed();
    void OnTriggerEnter(engine::Collider& other) override;
    void FixedUpdate() override;

private:
    engine::Animator* DoorAnimator() const;
};

}  // namespace Core::Boss

namespace Core::Detect {

class EndTrigger : public PlayerHitDetector {
public:
    engine::Ref<Core::Boss::BloodTunnel> bloodTunnel;
    void OnPlayerHit() override;
};

}  // namespace Core::Detect
