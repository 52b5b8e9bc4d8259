// Formation changes of the crowd: stacking, flattening, and moving every member to its slot.

#include <cstdint>

#include "engine/anim/Tween.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Rigidbody.h"
#include "game/crowd/Crowd.h"
#include "game/crowd/CrowdShape.h"
#include "game/ui/RunningUi.h"

namespace Core {

namespace {
/// The flattening that the boss and end triggers force waits this long.
constexpr float kForcedFlattenDelay = 0.7f;

uint64_t KeyOf(const engine::GameObject& object) {
    const engine::ObjectId id = object.GetId();
    return (static_cast<uint64_t>(id.index) << 32) | id.generation;
}
}  // namespace

float Crowd::TemplateY() {
    if (m_templateY) return *m_templateY;
    // No member has been made from the template yet (the scene came with its members): build a
    // copy once, inactive, just to read where the template stands.
    float y = 0.0f;
    if (playerTemplate) {
        engine::World& world = GetWorld();
        engine::GameObject* center = playerCenter.Get();
        if (engine::GameObject* probe =
                world.Instantiate(playerTemplate, center ? &center->transform() : nullptr)) {
            probe->SetActive(false);
            y = probe->transform().GetLocalPosition().y;
            world.Destroy(probe);
        }
    }
    m_templateY = y;
    return y;
}

engine::Vector3 Crowd::FormationCenter() {
    const engine::GameObject* center = playerCenter.Get();
    const engine::Vector3 c = center ? center->transform().GetPosition() : engine::Vector3(0.0f);
    return {c.x, TemplateY(), c.z};
}

void Crowd::TransformCrowdUp() {
    isTransformed = true;
    if (CrowdShape* shape = CrowdShape::Instance.Get()) {
        PruneMembers();
        shape->CalculateTransformedShape(static_cast<int>(members.size()), FormationCenter());
    }
    TransformCrowd();
}

void Crowd::TransformCrowdDown() {
    isTransformed = false;
    if (CrowdShape* shape = CrowdShape::Instance.Get()) {
        PruneMembers();
        shape->CalculateNormalShape(static_cast<int>(members.size()), FormationCenter());
    }
    TransformCrowd();
}

void Crowd::ForceCrowdDown() {
    if (!isTransformed) return;
    // Flattens whatever has happened meanwhile; the call dies with the crowd.
    Invoke([this] { TransformCrowdDown(); }, kForcedFlattenDelay);
}

void Crowd::TransformCrowd() {
    if (UI::Indicator::PlayerLifeIndicator* indicator = lifeIndicator.Get()) {
        if (isTransformed) {
            indicator->AnchorMoveUp();
        } else {
            indicator->AnchorMoveDown();
        }
    }
    PruneMembers();
    engine::GameObject* center = playerCenter.Get();
    if (!center || members.empty()) return;

    engine::TweenManager& tweens = GetWorld().GetSubsystem<engine::TweenManager>();
    const std::vector<engine::Vector3>& slots = CrowdShape::Positions;
    const engine::Vector3 shift(GetXOffset(), 0.0f, 0.0f);
    const engine::Transform& frame = center->transform();

    std::unordered_map<uint64_t, engine::TweenHandle> moves;
    moves.reserve(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        engine::GameObject* m = members[i].Get();
        if (!m) continue;
        const uint64_t key = KeyOf(*m);
        // A member still on its way from the last change takes the new slot instead; two moves on
        // one member would fight, and the older one's end would free it half way.
        if (auto previous = m_formationTweens.find(key); previous != m_formationTweens.end()) {
            previous->second.Kill();
        }
        engine::Ref<engine::Rigidbody> body = m->GetComponent<engine::Rigidbody>();
        if (i >= slots.size()) {
            // Beyond the last slot: the member keeps its place and stays with the pull.
            if (engine::Rigidbody* b = body.Get()) b->SetKinematic(false);
            continue;
        }
        if (engine::Rigidbody* b = body.Get()) b->SetKinematic(true);
        const engine::Vector3 local = frame.InverseTransformPoint(slots[i] + shift);
        moves[key] = tweens.MoveLocal(m->transform(), local, transformDuration).OnComplete([body] {
            if (engine::Rigidbody* b = body.Get()) b->SetKinematic(false);
        });
    }
    m_formationTweens = std::move(moves);
}

float Crowd::GetXOffset() const {
    const engine::GameObject* center = playerCenter.Get();
    const float px = center ? center->transform().GetPosition().x : 0.0f;
    const float radius = CrowdShape::Radius;
    float offset = 0.0f;
    if (px - m_leftBorder < radius) offset = radius - (px - m_leftBorder);
    if (m_rightBorder - px < radius) offset = -(radius - (m_rightBorder - px));
    return offset;
}

}  // namespace Core
