#include "game/opponents/Boss.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/audio/SoundService.h"
#include "engine/core/World.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Log.h"
#include "engine/ui/ProgressBar.h"
#include "game/crowd/Crowd.h"
#include "game/level/LevelManager.h"
#include "game/opponents/ResourcesHub.h"
#include "game/ui/PopupManager.h"
#include "game/util/Extensions.h"

namespace Core::Boss {

namespace {

Crowd* TheCrowd() {
    return Crowd::Instance.Get();
}
UI::PopupManager* Popups() {
    return UI::PopupManager::Instance.Get();
}

float HorizontalDistance(const engine::Vector3& a, const engine::Vector3& b) {
    return engine::math::Hypot(a.x - b.x, a.z - b.z);
}

}  // namespace

// ---- creation and the walk ----------------------------------------------------------------------

void Boss::Awake() {
    if (engine::Animator* a = animator.Get()) a->speed = animatorIdleSpeed;

    const LevelManager* levels = LevelManager::Instance.Get();
    const Level* level = levels ? levels->currentLevel.get() : nullptr;
    int life = level ? level->bossLife : Level{}.bossLife;
    if (life < 1) {
        // Content validation keeps such levels out; should one get here, the boss can still die.
        engine::Log::Warning("Boss '{}': the level's bossLife is {}, using 1", gameObject().GetName(), life);
        life = 1;
    }
    m_life = life;
    m_fullLife = life;
}

void Boss::Start() {
    ResourcesHub* hub = ResourcesHub::Instance.Get();
    if (!hub || !hub->bossLifeProgressor) return;
    // The bar rides on the body; its world-space canvas keeps the default (main) camera.
    engine::GameObject* bar = GetWorld().Instantiate(hub->bossLifeProgressor, &Body().transform());
    if (!bar) return;
    bar->SetActive(true);
    m_lifeIndicator = bar->GetComponentInChildren<UI::Indicator::BossLifeIndicator>(true);
    if (auto* indicator = m_lifeIndicator.Get()) indicator->UpdateIndicator(1.0f);
}

engine::GameObject& Boss::Body() const {
    if (engine::Rigidbody* body = rb.Get()) return body->gameObject();
    return gameObject();
}

UI::Indicator::BossLifeIndicator* Boss::LifeIndicator() const {
    return m_lifeIndicator.Get();
}

void Boss::StartFight() {
    m_state = CrowdState::Running;
    if (engine::Animator* a = animator.Get()) a->speed = 1.0f;
    if (engine::Rigidbody* body = rb.Get()) body->isKinematic = true;
    if (Crowd* crowd = TheCrowd()) crowd->FreezeYPos();
}

void Boss::FixedUpdate() {
    if (m_state != CrowdState::Running) return;
    const engine::GameObject* centre = fightCenter.Get();
    if (!centre) return;
    const engine::Vector3 target = centre->transform().GetPosition();
    const engine::Vector3 here = transform().GetPosition();

    // Direction and arrival are measured from the boss itself; the body is what moves. The
    // direction is normalised in 3D, so a height difference slows the walk.
    const engine::Vector3 d = engine::math::Normalize(target - here);
    engine::Vector3 delta =
        engine::Vector3(d.x, 0.0f, d.z) * (moveSpeed * GetWorld().GetTime().fixedDeltaTime);
    // Never step past the centre: a fast boss would otherwise swing around it for ever.
    const float remaining = HorizontalDistance(here, target);
    const float length = engine::math::Hypot(delta.x, delta.z);
    if (length > remaining && length > 0.0f) delta *= remaining / length;
    Body().transform().Translate(delta, engine::Space::World);

    if (HorizontalDistance(transform().GetPosition(), target) <= kArrivalDistance) {
        m_state = CrowdState::Fighting;
        SetAttackState();
    }
}

void Boss::Fight() {
    m_state = CrowdState::Fighting;
    SetAttackState();
}

// ---- the fight ----------------------------------------------------------------------------------

void Boss::Attack() {
    // A dead boss takes nobody, whatever events its clips still send.
    if (m_life <= 0 || m_hasDied) return;
    Crowd* crowd = TheCrowd();
    if (!crowd) return;

    // Only members (tagged "Player") within range of the boss itself, one entry per object; those
    // already on their way out this frame are not taken twice.
    auto& physics = GetWorld().GetSubsystem<engine::PhysicsWorld>();
    std::vector<engine::GameObject*> inRange;
    for (engine::Collider* collider :
         physics.OverlapSphere(transform().GetPosition(), static_cast<float>(attackRadius))) {
        engine::GameObject& object = collider->gameObject();
        if (!object.CompareTag(Detect::PlayerHitDetector::kPlayerTag) || object.IsDestroyRequested())
            continue;
        if (std::find(inRange.begin(), inRange.end(), &object) == inRange.end()) inRange.push_back(&object);
    }
    const int num = std::clamp(static_cast<int>(inRange.size()), 0, std::max(0, attackAmount));

    // The bar shows the outcome of this attack before anyone is removed.
    if (auto* indicator = m_lifeIndicator.Get()) {
        indicator->UpdateIndicator(static_cast<float>(std::clamp(m_life - num, 0, INT_MAX)) /
                                   static_cast<float>(m_fullLife));
    }

    // One thud per swing that lands, however many it takes.
    if (num > 0) GetWorld().GetSubsystem<engine::SoundService>().Play("General", "Boss Hit");
    std::vector<engine::Ref<engine::GameObject>> candidates(inRange.begin(), inRange.end());
    for (const auto& chosen : Misc::Extensions::GetRandomElems(candidates, num, GetWorld().GetRandom())) {
        if (engine::GameObject* member = chosen.Get()) crowd->DecreaseMember(member);
        --m_life;
        if (m_life == 0) {
            // The rest of this swing's victims survive.
            SetBossDieState();
            StopParticles();
            return;
        }
    }

    if (crowd->members.empty()) {
        // The boss stays Fighting, idle, until a revive calls ReAttack.
        SetIdleState();
        if (UI::PopupManager* popups = Popups()) popups->OpenLosePopupDelay(kDefeatDelay);
    }
}

void Boss::BossDie() {
    if (m_hasDied) return;
    m_hasDied = true;
    engine::GameObject& body = Body();
    if (ResourcesHub* hub = ResourcesHub::Instance.Get()) {
        hub->SpawnBossDestroyVFX(body.transform().GetPosition(), vfxColor);
    }
    GetWorld().GetSubsystem<engine::SoundService>().Play("General", "Boss Die");
    if (BuildingAnimCtrl* building = buildingAnimCtrl.Get()) building->MoveCamera();
    Invoke([this] { PlayAnimation(); }, kBuildingDelay);
    // The reward is counted now, not when the popup opens.
    Crowd* crowd = TheCrowd();
    int survivors = crowd ? static_cast<int>(crowd->members.size()) : 0;
    // The survivors cheer in front of the building until the victory popup.
    if (crowd) crowd->ChangeAnimation(AnimationState::Cheering);
    if (UI::PopupManager* popups = Popups())
        popups->OpenVictoryPopupDelay(survivors + kVictoryBonus, kVictoryDelay);
    body.SetActive(false);
}

void Boss::PlayAnimation() {
    if (BuildingAnimCtrl* building = buildingAnimCtrl.Get()) building->PlayAnimation();
}

void Boss::PlayParticles() {
    engine::PlayAll(fogEffects, true);
}

void Boss::StopParticles() {
    engine::StopAll(fogEffects, true);
}

void Boss::SetAttackState() {
    if (engine::Animator* a = animator.Get()) a->SetTrigger(kAttack);
    PlayParticles();
}

void Boss::SetIdleState() {
    if (engine::Animator* a = animator.Get()) a->SetTrigger(kIdle);
}

void Boss::SetBossDieState() {
    if (engine::Animator* a = animator.Get()) {
        // A trigger set by a revive's ReAttack while the attack was already playing is still
        // pending; left set, it would take the death straight back to the attack.
        a->ResetTrigger(kAttack);
        a->ResetTrigger(kIdle);
        a->Play(kBossDie);
    }
}

void Boss::ReAttack() {
    if (engine::Animator* a = animator.Get()) a->Play(kAttack);
    SetAttackState();
}

// ---- the germ: a second controller that mirrors the first and plays the death -------------------

void Germ::SetAttackState() {
    Boss::SetAttackState();
    if (engine::Animator* a = animator2.Get()) a->SetTrigger(kAttack);
}

void Germ::SetIdleState() {
    Boss::SetIdleState();
    if (engine::Animator* a = animator2.Get()) a->SetTrigger(kIdle);
}

void Germ::SetBossDieState() {
    // The main controller keeps its last state.
    if (engine::Animator* a = animator2.Get()) {
        a->ResetTrigger(kAttack);
        a->ResetTrigger(kIdle);
        a->Play(kBossDie);
    }
}

void Germ::ReAttack() {
    if (engine::Animator* a = animator2.Get()) a->Play(kAttack);
    Boss::SetAttackState();
}

void GermPatch::OnBossDieEventHandler() {
    if (Germ* g = germ.Get()) g->BossDie();
}

// ---- the building -------------------------------------------------------------------------------

void BuildingAnimCtrl::Start() {
    if (stopOnAwake) {
        StopAnimation();
    } else {
        PlayAnimation();
    }
}

void BuildingAnimCtrl::StopAnimation() {
    engine::StopAll(psList, true);
    for (const auto& ref : animatorList) {
        if (engine::Animator* a = ref.Get()) a->SetBool(kStartParameter, false);
    }
}

void BuildingAnimCtrl::PlayAnimation() {
    engine::PlayAll(psList, true);
    for (const auto& ref : animatorList) {
        if (engine::Animator* a = ref.Get()) a->SetBool(kStartParameter, true);
    }
}

void BuildingAnimCtrl::MoveCamera() {
    ResourcesHub* hub = ResourcesHub::Instance.Get();
    engine::GameObject* pos = cameraPos.Get();
    if (!hub || !hub->viceVirtualCamera || !pos) return;
    engine::GameObject* camera = GetWorld().Instantiate(hub->viceVirtualCamera, &pos->transform());
    if (!camera) return;
    camera->transform().SetLocalPosition(engine::Vector3(0.0f));
    camera->transform().SetLocalRotation(engine::Quaternion(1, 0, 0, 0));
    camera->SetActive(true);
}

}  // namespace Core::Boss

// ------------------------------------------------------------------------------------------------

namespace Core::Detect {

void BossTrigger::OnPlayerHit() {
    Core::Boss::Boss* boss = attachedBoss.Get();
    Crowd* crowd = Crowd::Instance.Get();
    if (!boss) return;
    if (crowd) {
        if (const engine::GameObject* centre = boss->fightCenter.Get()) {
            crowd->Fight(centre->transform().GetPosition(), true);
        }
        crowd->ForceCrowdDown();
    }
    boss->StartFight();
}

}  // namespace Core::Detect

// ------------------------------------------------------------------------------------------------

namespace UI::Indicator {

void BossLifeIndicator::UpdateIndicator(float ratio) {
    if (engine::ui::ProgressBar* bar = progressor.Get()) bar->SetValue(engine::math::Clamp01(ratio), true);
}

}  // namespace UI::Indicator
