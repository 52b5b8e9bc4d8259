#include "game/opponents/EnemyCrowd.h"

#include <algorithm>
#include <string>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "game/crowd/Crowd.h"
#include "game/opponents/ResourcesHub.h"
#include "game/track/PlayerHitDetector.h"
#include "game/ui/PopupManager.h"
#include "game/util/Extensions.h"

namespace Core {

namespace {
constexpr float kDefeatDelay = 1.0f;
}  // namespace

void EnemyCrowd::Start() {
    m_focus = transform().GetPosition();
    StartCoroutine(AddMember(crowdAmount));
}

engine::Routine EnemyCrowd::AddMember(int num) {
    for (int i = 0; i < num; ++i) {
        // The members must sit under the crowd's own object: an Enemy finds its crowd on its parent.
        engine::GameObject* container = playerContainer.Get();
        engine::Transform& parent = container ? container->transform() : transform();
        engine::GameObject* member = GetWorld().Instantiate(playerTemplate, &parent);
        if (member) {
            engine::Vector2 c = GetWorld().GetRandom().InsideUnitCircle();
            member->transform().SetPosition(transform().GetPosition() + engine::Vector3(c.x, 0.0f, c.y));
            members.emplace_back(member);
            member->SetActive(true);
        }
        co_await engine::NextFrame();
    }
    SpawnIndicator();
}

void EnemyCrowd::IncreaseMember(int amount) { StartCoroutine(AddMember(amount)); }

void EnemyCrowd::DecreaseMember(engine::GameObject* member) {
    if (!member) return;
    auto it = std::find_if(members.begin(), members.end(), [member](const auto& m) { return m.Get() == member; });
    // A member that is not (or no longer) listed has been handled already: a second call must not
    // burst it again or end a fight a second time.
    if (it == members.end()) return;
    members.erase(it);

    if (ResourcesHub* hub = ResourcesHub::Instance.Get()) {
        hub->SpawnEnemyDestroyVFX(member->transform().GetPosition(), GetMaterialColor());
    }
    GetWorld().Destroy(member);

    if (members.empty()) {
        // The fight is over: the player's crowd runs on from where it stands.
        if (Crowd* crowd = Crowd::Instance.Get()) {
            crowd->ChangeAnimation(AnimationState::Running);
            crowd->crowdState = CrowdState::Running;
        }
    }
}

void EnemyCrowd::Fight(const engine::Vector3& pos) {
    m_focus = pos;
    m_crowdState = CrowdState::Fighting;
}

void EnemyCrowd::FixedUpdate() {
    const float k = m_crowdState == CrowdState::Fighting ? kFightPull : 1.0f;
    const float speed = k * centripetalSpeed;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        engine::GameObject* member = members[i].Get();
        // Members destroyed by anything else (a rebuild) drop out of the list.
        if (!member) continue;
        if (kept != i) members[kept] = std::move(members[i]);
        if (kept >= m_bodies.size()) m_bodies.resize(kept + 1);
        FoundBody& found = m_bodies[kept];
        ++kept;
        if (found.member != member || found.componentsVersion != member->ComponentsVersion()) {
            found = {member, member->ComponentsVersion(), member->GetComponent<engine::Rigidbody>()};
        }
        engine::Rigidbody* body = found.body;
        if (!body) continue;
        // A full 3D direction: a height difference shortens the horizontal pull.
        engine::Vector3 p;
        member->transform().ReadWorldPosition(p);
        engine::Vector3 d = engine::math::Normalize(m_focus - p);
        engine::Vector3 v = body->GetVelocity();
        body->SetVelocity({speed * d.x, v.y, speed * d.z});
    }
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
}

void EnemyCrowd::SpawnIndicator() {
    engine::GameObject* label = GetWorld().Instantiate(indicator, &transform());
    if (!label) return;
    // The canvas keeps the world's default world camera (the main camera). A world-space canvas
    // root is placed by its object, so "up 5" is both its anchored position and its local offset.
    if (auto* rect = label->GetComponent<engine::ui::RectTransform>()) {
        rect->SetAnchoredPosition({kIndicatorOffset.x, kIndicatorOffset.y});
    }
    engine::Vector3 local = label->transform().GetLocalPosition();
    label->transform().SetLocalPosition({kIndicatorOffset.x, kIndicatorOffset.y, local.z});
    label->transform().SetLocalRotation(engine::math::Euler(kIndicatorTilt));
    if (auto* counter = label->GetComponentInChildren<UI::Indicator::EnemyCrowdIndicator>(true)) {
        counter->enemyCrowd = this;
    }
    label->SetActive(true);
}

engine::Color EnemyCrowd::GetMaterialColor() const {
    if (const engine::Material* material = baseMaterial.Get()) return material->GetColor();
    return engine::Color::Black();
}

// ------------------------------------------------------------------------------------------------

void Enemy::OnCollisionEnter(engine::Collision& collision) {
    if (engine::GameObject* other = collision.gameObject) OnTouched(*other);
}

void Enemy::OnTouched(engine::GameObject& other) {
    // Player members in transparent mode are untagged and pass through.
    if (m_isConsumed || !other.CompareTag(Detect::PlayerHitDetector::kPlayerTag)) return;
    m_isConsumed = true;

    Crowd* crowd = Crowd::Instance.Get();
    if (crowd) crowd->DecreaseMember(&other);
    if (engine::Transform* parent = transform().GetParent()) {
        if (auto* owner = parent->gameObject().GetComponent<EnemyCrowd>()) owner->DecreaseMember(&gameObject());
    }
    if (crowd && crowd->members.empty()) {
        if (auto* popups = UI::PopupManager::Instance.Get()) popups->OpenLosePopupDelay(kDefeatDelay);
    }
}

}  // namespace Core

// ------------------------------------------------------------------------------------------------

namespace Core::Detect {

void FightingTrigger::OnPlayerHit() {
    Core::EnemyCrowd* enemies = attachedEnemyCrowd.Get();
    Crowd* crowd = Crowd::Instance.Get();
    if (!enemies || !crowd) return;
    engine::Vector3 p = enemies->transform().GetPosition();
    engine::GameObject* centre = crowd->playerCenter.Get();
    engine::Vector3 q = centre ? centre->transform().GetPosition() : crowd->transform().GetPosition();
    // Midway in x and z, always on the ground.
    engine::Vector3 fightCentre{(p.x + q.x) / 2.0f, 0.0f, (p.z + q.z) / 2.0f};
    crowd->Fight(fightCentre, false);
    enemies->Fight(fightCentre);
}

}  // namespace Core::Detect

// ------------------------------------------------------------------------------------------------

namespace UI::Indicator {

void EnemyCrowdIndicator::FixedUpdate() {
    Core::EnemyCrowd* crowd = enemyCrowd.Get();
    if (!crowd) return;
    const uint64_t version = GetWorld().ComponentsVersion();
    if (crowd->GetId() != m_countedCrowd || crowd->members.size() != m_countedSize || version != m_countedVersion) {
        m_count = 0;
        for (const auto& m : crowd->members) m_count += m.Get() != nullptr;
        m_countedCrowd = crowd->GetId();
        m_countedSize = crowd->members.size();
        m_countedVersion = version;
    }
    const int n = m_count;
    if (engine::ui::Text* text = amountText.Get()) Misc::Extensions::TextLazyUpdate(*text, std::to_string(n));
    if (n <= 0) GetWorld().Destroy(&gameObject());
}

}  // namespace UI::Indicator
