// The crowd controller: set-up, the forward run, steering between the borders, the vertical swipe,
// the centripetal pull, and the run's state changes.

#include "game/crowd/Crowd.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/camera/VirtualCamera.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Rigidbody.h"
#include "game/analytics/TrackingProxy.h"
#include "game/opponents/BloodTunnel.h"
#include "game/opponents/ResourcesHub.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"
#include "game/ui/PopupManager.h"
#include "game/ui/RunningUi.h"

namespace Core {

namespace {
/// A press anchored this close to the screen's left edge reads as "no press in progress".
constexpr float kNoPressMargin = 10.0f;
/// Below this horizontal distance a fighting crowd has reached its fight centre.
constexpr float kFightArrival = 0.2f;
/// At or below this time scale (a tutorial's pause) the finger does nothing.
constexpr float kPausedTimeScale = 0.1f;
constexpr int64_t kSwipeCooldownMicros = 1'000'000;
constexpr int kMinMembersToSwipe = 3;
}  // namespace

engine::Ref<Crowd> Crowd::Instance;

void Crowd::Awake() {
    Instance = this;
}

void Crowd::Start() {
    if (engine::GameObject* left = leftBorder.Get()) m_leftBorder = left->transform().GetPosition().x;
    if (engine::GameObject* right = rightBorder.Get()) m_rightBorder = right->transform().GetPosition().x;
    if (engine::VirtualCamera* rig = virtualCamera.Get()) {
        rig->follow = playerCenter;
        rig->lookAt = playerCenter;
    }
    InitMembers();
}

void Crowd::OnDestroy() {
    m_formationTweens.clear();
    if (Instance.Get() == this) Instance = nullptr;
}

void Crowd::PruneMembers() {
    // A member drops out only when its object is destroyed, which moves the world's components
    // version: with the version and the list's length as at the last walk, nothing has dropped.
    const uint64_t version = GetWorld().ComponentsVersion();
    if (version == m_prunedVersion && members.size() == m_prunedSize) return;
    std::erase_if(members, [](const engine::Ref<engine::GameObject>& m) { return m.Get() == nullptr; });
    m_prunedVersion = version;
    m_prunedSize = members.size();
}

// ------------------------------------------------------------------------------------------------
// Frame update and steering.

void Crowd::Update() {
    PruneMembers();
    if (members.empty()) return;
    engine::GameObject* center = playerCenter.Get();
    if (!center) return;
    const float dt = GetWorld().GetTime().deltaTime;
    engine::Transform& t = center->transform();

    switch (crowdState) {
        case CrowdState::Fighting: {
            engine::Vector3 here = t.GetPosition();
            here.y = 0;
            const engine::Vector3 target(m_fightCenter.x, 0.0f, m_fightCenter.z);
            if (glm::distance(here, target) >= kFightArrival) {
                t.Translate(engine::math::Normalize(target - here) * (runningSpeed * dt),
                            engine::Space::World);
            }
            break;
        }
        case CrowdState::Running:
            t.Translate(engine::math::Forward() * (runningSpeed * dt), engine::Space::Self);
            Steer();
            break;
        case CrowdState::Ready:
            break;
    }
}

void Crowd::InitInput() {
    const engine::Vector2 pointer = GetWorld().GetInput().GetPointerPosition();
    m_mouseStartX = pointer.x;
    m_mouseStartY = pointer.y;
    if (engine::GameObject* center = playerCenter.Get())
        m_playerCenterStartX = center->transform().GetPosition().x;
}

void Crowd::Steer() {
    engine::World& world = GetWorld();
    if (world.GetTime().timeScale <= kPausedTimeScale) return;
    engine::GameObject* center = playerCenter.Get();
    if (!center) return;
    const engine::Input& input = world.GetInput();

    if (input.GetPointerDown()) InitInput();

    const engine::Vector3 position = center->transform().GetPosition();
    const float a = position.x;

    if (input.GetPointer()) {
        // The release check below is skipped too: a press anchored at the edge stays "no press".
        if (std::abs(m_mouseStartX) < kNoPressMargin) return;
        const engine::Vector2 pointer = input.GetPointerPosition();
        m_mouseLastX = pointer.x;
        m_mouseLastY = pointer.y;
        JudgeSwipe();

        const float width = static_cast<float>(std::max(input.ScreenWidth(), 1));
        const float target = m_playerCenterStartX + movementControlFactor *
                                                        ((m_mouseLastX - m_mouseStartX) / width) *
                                                        (m_rightBorder - m_leftBorder);

        // The outermost member on each side may go as far as its border, and no further. The
        // centre has just moved and moves again below, so the members' matrices are not worked
        // out and stored here: each position is read off the centre's matrix (the same bits).
        float leftmost = a;
        float rightmost = a;
        bool anyLeft = false;
        bool anyRight = false;
        for (const auto& ref : members) {
            const engine::GameObject* m = ref.Get();
            if (!m) continue;
            engine::Vector3 p;
            m->transform().ReadWorldPosition(p);
            const float x = p.x;
            if (x <= a) {
                leftmost = anyLeft ? std::min(leftmost, x) : x;
                anyLeft = true;
            }
            if (x >= a) {
                rightmost = anyRight ? std::max(rightmost, x) : x;
                anyRight = true;
            }
        }
        const float lo = m_leftBorder + (a - leftmost);
        const float hi = m_rightBorder - (rightmost - a);
        // lo is tested first: a crowd wider than the track goes to lo.
        const float clamped = target < lo ? lo : (target > hi ? hi : target);
        const float newX = a + (clamped - a) * engine::math::Clamp01(lerpFactor);
        center->transform().SetPosition({newX, position.y, position.z});
    }

    if (input.GetPointerUp()) m_mouseStartX = 0;
}

void Crowd::JudgeSwipe() {
    const engine::DateTime now = GetWorld().GetClock().Now();
    if (now.Microseconds() - m_lastTriggerTime.Microseconds() < kSwipeCooldownMicros) return;
    if (static_cast<int>(members.size()) < kMinMembersToSwipe) return;
    const float height = static_cast<float>(std::max(GetWorld().GetInput().ScreenHeight(), 1));
    const float dy = (m_mouseLastY - m_mouseStartY) / height;
    if (dy >= transformSensitivity) {
        m_lastTriggerTime = now;
        m_mouseStartY = m_mouseLastY;
        TransformCrowdUp();
    } else if (dy <= -transformSensitivity) {
        m_lastTriggerTime = now;
        m_mouseStartY = m_mouseLastY;
        TransformCrowdDown();
    }
}

// ------------------------------------------------------------------------------------------------
// The pull that gathers the members, every physics step.

namespace {
/// How many members ahead of its turn each part of a member is asked for: its object, its list
/// of components, its body.
constexpr std::size_t kAskObject = 18;
constexpr std::size_t kAskList = 11;
constexpr std::size_t kAskBody = 5;
/// From this many members on, the crowd's objects no longer stay in the core's caches from one
/// step to the next, and asking ahead pays for its handle lookups.
constexpr std::size_t kAskAheadFrom = 3000;
/// A member that moves by the physics (not on its way to a formation slot).
bool Settled(const engine::Rigidbody* body) {
    return body && !body->IsKinematic();
}
/// A member whose height a boss fight has frozen.
bool HeightFrozen(const engine::Rigidbody* body) {
    return body && engine::HasAny(body->GetConstraints(), engine::RigidbodyConstraints::FreezePositionY);
}
/// The runway's left side wall stands (the tunnel's end trigger opens it; a scene without one has
/// no gap there either).
bool LeftWallStands() {
    const ResourcesHub* hub = ResourcesHub::Instance.Get();
    const engine::GameObject* wall = hub ? hub->runwayLeftCollider.Get() : nullptr;
    return !wall || wall->IsActiveInHierarchy();
}
}  // namespace

void Crowd::FixedUpdate() {
    // One walk over the members does the step's three jobs, in the list's order: a member
    // destroyed by other means drops out of the list, a member that left the track is lost, and
    // the rest are pulled towards the centre.
    //
    // Lost: a member pushed over an edge, or past the open side wall at the tunnel without
    // entering it, or flung high into the air, would never come back and would keep the level
    // from ending. A member squeezed between the left wall and the rest of the crowd can be shoved
    // through the wall: free, it falls and is lost below; held at its height by a boss fight it
    // would hover outside, pulled against the wall for ever.
    const bool fighting = crowdState == CrowdState::Fighting;
    const float leftLimit = fighting && LeftWallStands() ? m_leftBorder - kBeyondTheWall : -INFINITY;
    engine::GameObject* center = playerCenter.Get();
    const engine::Vector3 c = center ? center->transform().GetPosition() : engine::Vector3(0.0f);
    const float speed = runningSpeed * centripetalSpeed * (fighting ? 4.0f : 1.0f);
    engine::World& world = GetWorld();
    bool dropped = false;
    std::size_t kept = 0;
    const std::size_t n = members.size();
    const bool askAhead = n >= kAskAheadFrom;
    for (std::size_t i = 0; i < n; ++i) {
        // Each member is a few cache lines of its own, found one through the other (the object,
        // its list of components, its body): in a crowd too big for the core's caches they are
        // asked for a few members ahead.
        if (askAhead) {
            using Ahead = engine::GameObject::Ahead;
            if (i + kAskObject < n) {
                if (const engine::GameObject* ahead = members[i + kAskObject].Get())
                    ahead->Prefetch(Ahead::Object);
            }
            if (i + kAskList < n) {
                if (const engine::GameObject* ahead = members[i + kAskList].Get())
                    ahead->Prefetch(Ahead::ComponentList);
            }
            if (i + kAskBody < n) {
                if (const engine::GameObject* ahead = members[i + kAskBody].Get())
                    ahead->Prefetch(Ahead::Components);
            }
        }
        engine::GameObject* m = members[i].Get();
        if (!m) continue;
        engine::Vector3 p;
        m->transform().ReadWorldPosition(p);
        auto* body = m->GetComponent<engine::Rigidbody>();
        const bool offTrack =
            p.y < kFallOutHeight || p.y > kFlyOutHeight ||
            (fighting && (p.x > m_rightBorder + kBeyondTheWall ||
                          ((p.x < leftLimit || p.y < kOverTheEdgeDepth) && HeightFrozen(body))));
        const bool climbed = fighting && !isTransformed && p.y > kClimbedOutHeight && Settled(body);
        if (offTrack || climbed) {
            world.Destroy(m);
            dropped = true;
            continue;
        }
        if (kept != i) members[kept] = std::move(members[i]);
        ++kept;
        // Kinematic members are on their way to a formation slot.
        if (!center || !Settled(body)) continue;
        const engine::Vector3 d = engine::math::Normalize(c - p);
        const engine::Vector3 v = body->GetVelocity();
        body->SetVelocity({d.x * speed, v.y, d.z * speed});
    }
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
    // The walk dropped every member whose object is gone.
    m_prunedVersion = world.ComponentsVersion();
    m_prunedSize = members.size();
    if (!dropped || !members.empty()) return;
    // The tunnel wins with the members it holds; anywhere else the run is lost.
    for (auto* tunnel : world.FindObjectsOfType<Boss::BloodTunnel>()) {
        if (tunnel->EnteredCount() > 0) {
            tunnel->FinishIfCrowdEmpty();
            return;
        }
    }
    if (auto* popups = UI::PopupManager::Instance.Get()) popups->OpenLosePopupDelay(1.0f);
}

// ------------------------------------------------------------------------------------------------
// State changes.

float Crowd::MidX() const {
    const engine::GameObject* left = leftBorder.Get();
    const engine::GameObject* right = rightBorder.Get();
    const float l = left ? left->transform().GetPosition().x : m_leftBorder;
    const float r = right ? right->transform().GetPosition().x : m_rightBorder;
    return (l + r) * 0.5f;
}

bool Crowd::IsCrowdLeft() const {
    const engine::GameObject* center = playerCenter.Get();
    return center && center->transform().GetPosition().x <= MidX();
}

void Crowd::TouchToStart() {
    GameManager::IsGameOver = false;
    InitInput();
    ChangeAnimation(AnimationState::Running);
    crowdState = CrowdState::Running;
    {
        GameData::SaveTogether save;
        GameData::SetCount(GameData::SaturatingAdd(GameData::Count(), 1));
        GameData::SetStartCells(1);
    }
    Tracking::TrackingProxy::Track(
        "Level Start", fmt::format("level : {0} count : {1}", GameData::Level(), GameData::Count()));
}

void Crowd::StartRun() {
    ChangeAnimation(AnimationState::Running);
    crowdState = CrowdState::Running;
}

void Crowd::SetReady() {
    crowdState = CrowdState::Ready;
    ChangeAnimation(AnimationState::Cheering);
}

void Crowd::Fight(const engine::Vector3& pos, bool changeAnim) {
    m_fightCenter = pos;
    crowdState = CrowdState::Fighting;
    if (changeAnim) ChangeAnimation(AnimationState::Fight);
}

void Crowd::ResetCrowd() {
    runningSpeed = 16.0f;
    centripetalSpeed = 0.1f;

    const std::vector<engine::Ref<engine::GameObject>> old = std::move(members);
    members.clear();
    m_formationTweens.clear();
    engine::World& world = GetWorld();
    for (const auto& ref : old) world.Destroy(ref.Get());

    isTransformed = false;
    if (UI::Indicator::PlayerLifeIndicator* indicator = lifeIndicator.Get()) {
        indicator->AnchorMoveDown();
        indicator->HideLifeAmount();
    }
    if (engine::GameObject* center = playerCenter.Get()) {
        const engine::Vector3 p = center->transform().GetPosition();
        center->transform().SetPosition({0.0f, p.y, 0.0f});
    }
    SetMaterialAlpha(1.0f);
}

void Crowd::FreezeYPos() {
    for (const auto& ref : members) {
        engine::GameObject* m = ref.Get();
        if (!m) continue;
        if (auto* body = m->GetComponent<engine::Rigidbody>()) {
            body->SetConstraints(body->GetConstraints() | engine::RigidbodyConstraints::FreezePositionY |
                                 engine::RigidbodyConstraints::FreezeRotation);
        }
    }
}

}  // namespace Core
