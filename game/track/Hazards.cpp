#include "game/track/Hazards.h"

#include "engine/anim/Tween.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/crowd/Crowd.h"
#include "game/track/PlayerHitDetector.h"
#include "game/ui/PopupManager.h"

namespace Core::Detect {

namespace {

/// A crowd member that a hazard may still take: tagged "Player" and not already on its way out
/// (several hazards can report the same member in one physics step).
bool IsTakeable(const engine::GameObject& entering) {
    return entering.CompareTag(PlayerHitDetector::kPlayerTag) && !entering.IsDestroyRequested();
}

void RequestDefeatIfEmpty() {
    Crowd* crowd = Crowd::Instance.Get();
    if (!crowd || !crowd->members.empty()) return;
    if (auto* popups = UI::PopupManager::Instance.Get()) popups->OpenLosePopupDelay(kHazardDefeatDelay);
}

}  // namespace

void CollideToDeath::OnTriggerEnter(engine::Collider& other) { OnObjectEntered(other.gameObject()); }

void CollideToDeath::OnObjectEntered(engine::GameObject& entering) {
    if (!IsTakeable(entering)) return;
    if (Crowd* crowd = Crowd::Instance.Get()) crowd->DecreaseMember(&entering);
    RequestDefeatIfEmpty();
}

void CollideToFall::OnTriggerEnter(engine::Collider& other) { OnObjectEntered(other.gameObject()); }

void CollideToFall::OnObjectEntered(engine::GameObject& entering) {
    if (!IsTakeable(entering)) return;
    // Out of the crowd at once, silently; from here on the member is this hazard's.
    if (Crowd* crowd = Crowd::Instance.Get()) crowd->PopMember(&entering);

    engine::GameObject* parent = container.Get();
    entering.transform().SetParent(parent ? &parent->transform() : nullptr, true);
    // A falling member sets off nothing more: no second hazard, no door.
    for (engine::Collider* collider : entering.GetComponents<engine::Collider>()) collider->SetEnabled(false);
    if (auto* body = entering.GetComponent<engine::Rigidbody>()) body->isKinematic = true;

    engine::World& world = GetWorld();
    engine::Ref<engine::GameObject> member(&entering);
    engine::Vector3 below = entering.transform().GetPosition() + engine::math::Down() * kFallDistance;
    // Height 0 and one jump: a straight drop with the tween's default ease.
    world.GetSubsystem<engine::TweenManager>()
        .Jump(entering.transform(), below, 0.0f, 1, duration)
        .OnComplete([&world, member] {
            world.Destroy(member.Get());
            RequestDefeatIfEmpty();
        });
}

}  // namespace Core::Detect
