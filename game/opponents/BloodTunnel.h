#pragma once
// The blood tunnel finale: the crowd stops, the door opens and the survivors are drawn in.

#include "engine/core/Component.h"
#include "game/EngineFwd.h"
#include "game/track/PlayerHitDetector.h"

namespace Core::Boss {

class BloodTunnel : public engine::Behaviour {
public:
    static constexpr const char* kOpenDoorParameter = "Open Door";
    /// The crowd's speed towards the entry point once the door is open.
    static constexpr float kEntryRunningSpeed = 7.0f;
    /// The crowd's pull once it has been flowing in for kCentripetalDelay seconds.
    static constexpr float kEntryCentripetalSpeed = 0.4f;
    static constexpr float kCentripetalDelay = 3.5f;
    static constexpr float kVictoryDelay = 1.0f;

    engine::Ref<engine::GameObject> entryPoint;
    engine::Ref<engine::GameObject> tunnel;        ///< its children are exactly the members inside
    engine::Ref<engine::GameObject> tunnelCenter;
    float flowSpeed = 1.0f;                         ///< towards negative world x
    float centripetalSpeed = 1.0f;

    void OpenDoor();
    void CloseDoor();
    /// The door has finished opening (the event at the end of the door clip).
    void OnDoorOpened();
    /// Requests the victory for the members inside once the crowd is empty (the last entry, or the
    /// last member that missed the tunnel and fell out of the world).
    void FinishIfCrowdEmpty();
    void IncreaseCentripetalSpeed();
    void OnTriggerEnter(engine::Collider& other) override;
    /// What a trigger entry does with the entering collider's object: a crowd member not yet inside
    /// leaves the crowd, joins `tunnel` and is counted; the entry that empties the crowd wins.
    void OnObjectEntered(engine::GameObject& entering);
    void FixedUpdate() override;
    /// Members inside the tunnel (children of `tunnel`).
    int EnteredCount() const;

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
