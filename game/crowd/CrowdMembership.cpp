// Who belongs to the crowd and how the members look: joining one per frame, leaving with a sound,
// a burst and a pulse, clips, and the transparent mode after a revive.

#include <algorithm>
#include <cmath>

#include "engine/anim/Tween.h"
#include "engine/anim/VertexAnimationPlayer.h"
#include "engine/audio/Haptics.h"
#include "engine/audio/SoundService.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "game/crowd/Crowd.h"
#include "game/crowd/CrowdShape.h"
#include "game/opponents/ResourcesHub.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"
#include "game/util/Extensions.h"
#include "game/util/VibrationHelper.h"

namespace Core {

namespace {
constexpr const char* kPlayerTag = "Player";
constexpr const char* kUntaggedTag = "Untagged";
constexpr float kGainPulseWindow = 0.4f;
constexpr float kLossPulseWindow = 0.08f;
constexpr float kTransparentAlpha = 0.7f;
constexpr float kFadeSeconds = 0.5f;
constexpr float kTransparentSeconds = 3.0f;
}  // namespace

void Crowd::InitMembers() {
    crowdState = CrowdState::Ready;
    PruneMembers();
    // The standing crowd appears without a pulse or a sound: nothing was gained yet.
    if (members.empty()) StartCoroutine(AddMember(GameData::StartCells()));
}

void Crowd::IncreaseMember(int amount) {
    StartCoroutine(AddMember(amount));
    if (!GameManager::IsGameOver) {
        // Frequent, so quiet in the sound database; a revive (still game over) has its own sound.
        if (amount > 0) GetWorld().GetSubsystem<engine::SoundService>().Play("General", "Unit Gained");
        if (Misc::VibrationHelper* haptics = Misc::VibrationHelper::Instance.Get()) {
            haptics->SafeVibrate(engine::HapticType::Success, kGainPulseWindow);
        }
    }
}

engine::Routine Crowd::AddMember(int num) {
    for (int i = 0; i < num; ++i) {
        SpawnMember();
        co_await engine::NextFrame();
    }
}

void Crowd::IncreaseMemberOnTrack(int amount) {
    StartCoroutine(AddMemberOnTrack(amount));
    if (!GameManager::IsGameOver) {
        if (amount > 0) GetWorld().GetSubsystem<engine::SoundService>().Play("General", "Unit Gained");
        if (Misc::VibrationHelper* haptics = Misc::VibrationHelper::Instance.Get()) {
            haptics->SafeVibrate(engine::HapticType::Success, kGainPulseWindow);
        }
    }
}

engine::Routine Crowd::AddMemberOnTrack(int num) {
    // The formation the crowd will have once everyone has joined, squeezed across and stretched
    // along the track so it keeps its area and fits between the borders.
    const std::vector<engine::Vector3>& slots = CrowdShape::CachedPositions;
    const int target = static_cast<int>(members.size()) + num;
    float reach = 0;
    if (!slots.empty()) {
        const engine::Vector3& outer = slots[static_cast<size_t>(std::clamp(target - 1, 0, static_cast<int>(slots.size()) - 1))];
        reach = std::sqrt(outer.x * outer.x + outer.z * outer.z);
    }
    const float margin = CrowdShape::Instance ? CrowdShape::Instance->playerRadius : 0.55f;
    const float halfWidth = std::max(0.0f, (m_rightBorder - m_leftBorder) * 0.5f - margin);
    const float squeeze = reach > halfWidth && reach > 0 ? std::max(0.25f, halfWidth / reach) : 1.0f;
    for (int i = 0; i < num; ++i) {
        engine::GameObject* member = SpawnMember();
        const size_t slot = members.size() - 1;
        if (member && slot < slots.size()) {
            const engine::Vector3 c = member->transform().GetPosition();
            const engine::GameObject* center = playerCenter.Get();
            const engine::Vector3 at = center ? center->transform().GetPosition() : c;
            const float x = std::clamp(at.x + slots[slot].x * squeeze, m_leftBorder + margin, m_rightBorder - margin);
            member->transform().SetPosition({x, c.y, at.z + slots[slot].z / squeeze});
        }
        co_await engine::NextFrame();
    }
}

engine::GameObject* Crowd::SpawnMember() {
    engine::GameObject* center = playerCenter.Get();
    if (!center || !playerTemplate) {
        engine::Log::Error("Crowd: cannot add a member without {}",
                           center ? "a member template" : "a crowd centre");
        return nullptr;
    }
    engine::World& world = GetWorld();
    engine::GameObject* member = world.Instantiate(playerTemplate, &center->transform());
    if (!member) return nullptr;
    if (!m_templateY) m_templateY = member->transform().GetLocalPosition().y;

    const engine::Vector2 u = world.GetRandom().InsideUnitCircle();
    const engine::Vector3 c = center->transform().GetPosition();
    member->transform().SetPosition({c.x + u.x, c.y, c.z + u.y});
    members.emplace_back(member);
    if (!playerMaterial) {
        // Without a material set on the crowd, the one the member template draws with is shared.
        if (auto* renderer = member->GetComponentInChildren<engine::MeshRenderer>(/*includeInactive=*/true)) {
            playerMaterial = renderer->GetSharedMaterial();
        }
    }

    engine::VertexAnimationPlayer* animator = GetAnimator(member);
    const AnimationState clip =
        crowdState == CrowdState::Running ? AnimationState::Running : AnimationState::Idle;
    if (!animator || !animator->SetDefaultClip(ToString(clip))) {
        if (!m_reportedClip) {
            engine::Log::Error("Crowd: the member template has no vertex animation clip \"{}\"",
                               ToString(clip));
            m_reportedClip = true;
        }
        animator = nullptr;
    }
    if (m_isTransparentMode) member->SetTag(kUntaggedTag);

    // A template authored active has already started its old default clip; one authored inactive
    // starts the new default now, as it becomes active.
    const bool wasActive = member->IsActiveSelf();
    member->SetActive(true);
    if (wasActive && animator) animator->Play(animator->defaultClip);
    return member;
}

void Crowd::EraseMember(engine::GameObject* member) {
    const engine::Ref<engine::GameObject> ref(member);
    auto it = members.end();
    if (ref.Get() == member) {
        // Its id names it, so the ref that names it holds that id: found by id, without looking
        // up every member's object on the way.
        const engine::ObjectId id = ref.GetId();
        it = std::find_if(members.begin(), members.end(), [id](const auto& m) { return m.GetId() == id; });
    } else {
        it = std::find(members.begin(), members.end(), ref);
    }
    if (it != members.end()) members.erase(it);
}

void Crowd::DecreaseMember(engine::GameObject* member) {
    // Two hazards can hit the same member in one step; the second finds it already dying.
    if (!member || member->IsDestroyRequested()) return;
    engine::World& world = GetWorld();
    world.GetSubsystem<engine::SoundService>().Play("General", "Unit Lost");
    EraseMember(member);
    if (ResourcesHub* hub = ResourcesHub::Instance.Get())
        hub->SpawnPlayerDestroyVFX(member->transform().GetPosition());
    world.Destroy(member);
    if (!GameManager::IsGameOver) {
        if (Misc::VibrationHelper* haptics = Misc::VibrationHelper::Instance.Get()) {
            haptics->SafeVibrate(engine::HapticType::RigidImpact, kLossPulseWindow);
        }
    }
}

void Crowd::DecreaseMember(int amount) {
    PruneMembers();
    // Throws "List member is not enough" before anything is removed when amount > size.
    const std::vector<engine::Ref<engine::GameObject>> picked =
        Misc::Extensions::GetRandomElems(members, amount, GetWorld().GetRandom());
    for (const auto& ref : picked) DecreaseMember(ref.Get());
}

void Crowd::PopMember(engine::GameObject* member) {
    if (!member) return;
    EraseMember(member);
}

void Crowd::ChangeAnimation(AnimationState state) {
    const std::string_view clip = ToString(state);
    for (const auto& ref : members) {
        engine::GameObject* m = ref.Get();
        if (!m) continue;
        // A player without the clip keeps the one it plays.
        if (engine::VertexAnimationPlayer* animator = GetAnimator(m)) animator->Play(clip);
    }
}

engine::VertexAnimationPlayer* Crowd::GetAnimator(engine::GameObject* member) const {
    if (!member) return nullptr;
    engine::Transform* first = member->transform().GetChild(0);
    return first ? first->gameObject().GetComponent<engine::VertexAnimationPlayer>() : nullptr;
}

void Crowd::SetTransparentMode() {
    m_isTransparentMode = true;
    GetWorld().GetSubsystem<engine::TweenManager>().Float(engine::Ref<engine::Object>(this), 1.0f,
                                                          kTransparentAlpha, kFadeSeconds,
                                                          [this](float a) { SetMaterialAlpha(a); });
    StartCoroutine(StopTransparentMode());
}

engine::Routine Crowd::StopTransparentMode() {
    co_await engine::WaitForSeconds{kTransparentSeconds};
    m_isTransparentMode = false;
    for (const auto& ref : members) {
        if (engine::GameObject* m = ref.Get()) m->SetTag(kPlayerTag);
    }
    GetWorld().GetSubsystem<engine::TweenManager>().Float(engine::Ref<engine::Object>(this),
                                                          kTransparentAlpha, 1.0f, kFadeSeconds,
                                                          [this](float a) { SetMaterialAlpha(a); });
}

void Crowd::SetMaterialAlpha(float alpha) {
    engine::Material* material = playerMaterial.Get();
    if (!material) return;
    engine::Color color = material->GetColor();
    color.a = alpha;
    material->SetColor(color);
}

}  // namespace Core
