#include "game/opponents/BloodTunnel.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/crowd/Crowd.h"
#include "game/opponents/ResourcesHub.h"
#include "game/ui/PopupManager.h"
#include "game/ui/RunningUi.h"

namespace Core::Boss {

engine::Animator* BloodTunnel::DoorAnimator() const { return GetComponent<engine::Animator>(); }

void BloodTunnel::OpenDoor() {
    if (engine::Animator* door = DoorAnimator()) door->SetBool(kOpenDoorParameter, true);
}

void BloodTunnel::CloseDoor() {
    if (engine::Animator* door = DoorAnimator()) door->SetBool(kOpenDoorParameter, false);
}

void BloodTunnel::OnDoorOpened() {
    Crowd* crowd = Crowd::Instance.Get();
    if (!crowd) return;
    crowd->ChangeAnimation(AnimationState::Running);
    const engine::GameObject* entry = entryPoint.Get();
    crowd->Fight(entry ? entry->transform().GetPosition() : transform().GetPosition(), false);
    crowd->runningSpeed = kEntryRunningSpeed;
    Invoke([this] { IncreaseCentripetalSpeed(); }, kCentripetalDelay);
}

void BloodTunnel::IncreaseCentripetalSpeed() {
    if (Crowd* crowd = Crowd::Instance.Get()) crowd->centripetalSpeed = kEntryCentripetalSpeed;
}

void BloodTunnel::OnTriggerEnter(engine::Collider& other) { OnObjectEntered(other.gameObject()); }

void BloodTunnel::OnObjectEntered(engine::GameObject& entering) {
    if (!entering.CompareTag(Detect::PlayerHitDetector::kPlayerTag)) return;
    // A member lost earlier in the same physics step (a hazard or an enemy took it) is on its way
    // out: it is not counted, not moved in, and its entry wins nothing.
    if (entering.IsDestroyRequested()) return;
    engine::GameObject* inside = tunnel.Get();
    if (!inside) return;
    // A member that leaves the volume and comes back is already counted.
    if (entering.transform().GetParent() == &inside->transform()) return;

    Crowd* crowd = Crowd::Instance.Get();
    if (crowd) crowd->PopMember(&entering);
    if (auto* body = entering.GetComponent<engine::Rigidbody>()) body->useGravity = false;
    entering.transform().SetParent(&inside->transform(), true);

    const int n = EnteredCount();
    UI::RunningUi* hud = UI::RunningUi::Instance.Get();
    if (hud) hud->UpdateNormalBossProgress(n);

    // Only the entry that empties the crowd wins; a crowd emptied by anything else wins nothing here.
    FinishIfCrowdEmpty();
}

void BloodTunnel::FinishIfCrowdEmpty() {
    Crowd* crowd = Crowd::Instance.Get();
    const int n = EnteredCount();
    if (!crowd || !crowd->members.empty() || n == 0) return;
    UI::RunningUi* hud = UI::RunningUi::Instance.Get();
    // Without a HUD the rate is the default one, 20 cells a stage.
    float rate = static_cast<float>(n) / 20.0f + 1.0f;
    if (hud) {
        hud->StopRateTextAnim();
        rate = hud->GetNormalStageRate(n);
    }
    const int reward = static_cast<int>(std::floor(rate * static_cast<float>(n)));
    if (auto* popups = UI::PopupManager::Instance.Get()) popups->OpenVictoryPopupDelay(reward, kVictoryDelay);
}

int BloodTunnel::EnteredCount() const {
    const engine::GameObject* inside = tunnel.Get();
    return inside ? inside->transform().GetChildCount() : 0;
}

void BloodTunnel::FixedUpdate() {
    const engine::GameObject* inside = tunnel.Get();
    const engine::GameObject* centre = tunnelCenter.Get();
    if (!inside || !centre) return;
    const engine::Vector3 c = centre->transform().GetPosition();
    for (engine::Transform* child : inside->transform().Children()) {
        auto* body = child->gameObject().GetComponent<engine::Rigidbody>();
        if (!body) continue;
        // Drawn onto the axis while the flow carries everyone towards negative x.
        engine::Vector3 p;
        child->ReadWorldPosition(p);
        engine::Vector3 d = engine::math::Normalize(c - p);
        body->SetVelocity({d.x * centripetalSpeed - flowSpeed, d.y * centripetalSpeed, d.z * centripetalSpeed});
    }
}

}  // namespace Core::Boss

// ------------------------------------------------------------------------------------------------

namespace Core::Detect {

void EndTrigger::OnPlayerHit() {
    if (Crowd* crowd = Crowd::Instance.Get()) {
        // Stop and cheer; a stacked crowd flattens 0.7 s later.
        crowd->crowdState = CrowdState::Ready;
        crowd->ChangeAnimation(AnimationState::Cheering);
        crowd->ForceCrowdDown();
    }
    if (Core::Boss::BloodTunnel* tunnel = bloodTunnel.Get()) tunnel->OpenDoor();
    if (UI::RunningUi* hud = UI::RunningUi::Instance.Get()) hud->ShowNormalBossProgressor();
    // The tunnel lies beyond the runway's left edge; the next rebuild puts the edge back.
    if (ResourcesHub* hub = ResourcesHub::Instance.Get()) {
        if (engine::GameObject* edge = hub->runwayLeftCollider.Get()) edge->SetActive(false);
    }
}

}  // namespace Core::Detect
