#pragma once
// Bosses: walk to the fight centre, attack on their animation's beat, trade cells for life.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "game/EngineFwd.h"
#include "game/crowd/CrowdTypes.h"
#include "game/track/PlayerHitDetector.h"

namespace UI::Indicator {
class BossLifeIndicator;
}

namespace Core::Boss {

class BuildingAnimCtrl;

class Boss : public engine::Behaviour {
public:
    // Names the boss's animation content provides.
    static constexpr const char* kAttack = "Attack";      ///< trigger, and the looping attack state
    static constexpr const char* kIdle = "Idle";          ///< trigger
    static constexpr const char* kBossDie = "Boss Die";   ///< state whose clip ends by calling BossDie
    /// Horizontal distance from the fight centre at which the walk ends.
    static constexpr float kArrivalDistance = 0.2f;
    /// Coins paid on top of the surviving members.
    static constexpr int kVictoryBonus = 2000;
    static constexpr float kVictoryDelay = 5.0f;
    static constexpr float kDefeatDelay = 1.0f;
    /// Seconds from the burst to the building's animation.
    static constexpr float kBuildingDelay = 2.0f;

    engine::Ref<engine::GameObject> fightCenter;
    engine::Ref<engine::Rigidbody> rb;
    engine::Ref<engine::Animator> animator;
    engine::Ref<BuildingAnimCtrl> buildingAnimCtrl;
    std::vector<engine::Ref<engine::ParticleSystem>> fogEffects;
    engine::Color vfxColor{1, 1, 1, 1};
    float moveSpeed = 4.0f;
    float animatorIdleSpeed = 0.4f;
    int attackAmount = 20;
    int attackRadius = 4;

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

    void StartFight();
    void Fight();
    /// One attack (an event of the attack clip).
    void Attack();
    /// The end of the boss (the event at the end of the "Boss Die" clip).
    void BossDie();
    void PlayAnimation();
    void PlayParticles();
    void StopParticles();

    virtual void SetAttackState();
    virtual void SetIdleState();
    virtual void SetBossDieState();
    virtual void ReAttack();

    int Life() const { return m_life; }
    CrowdState State() const { return m_state; }
    UI::Indicator::BossLifeIndicator* LifeIndicator() const;
    /// The body's object (rb's), or the boss's own when rb is not set.
    engine::GameObject& Body() const;

protected:
    int m_life = 0;
    CrowdState m_state = CrowdState::Ready;
    engine::Ref<UI::Indicator::BossLifeIndicator> m_lifeIndicator;

private:
    int m_fullLife = 1;      ///< the level's bossLife when the boss was created; the bar's denominator
    bool m_hasDied = false;  ///< BossDie has run (a repeated end-of-clip event does nothing)
};

class Bacteria : public Boss {};
class Fungus : public Boss {};
class Phage : public Boss {};
class Virus : public Boss {};

class Germ : public Boss {
public:
    engine::Ref<engine::Animator> animator2;
    void SetAttackState() override;
    void SetIdleState() override;
    void SetBossDieState() override;
    void ReAttack() override;
};

/// On the germ's second controller: forwards the end of its death clip.
class GermPatch : public engine::Behaviour {
public:
    engine::Ref<Germ> germ;
    void OnBossDieEventHandler();
};

/// The building animated after a boss dies, and where the building camera stands.
class BuildingAnimCtrl : public engine::Behaviour {
public:
    static constexpr const char* kStartParameter = "Start";

    engine::Ref<engine::GameObject> cameraPos;
    bool stopOnAwake = true;
    std::vector<engine::Ref<engine::ParticleSystem>> psList;
    std::vector<engine::Ref<engine::Animator>> animatorList;

    void Start() override;
    void StopAnimation();
    void PlayAnimation();
    void MoveCamera();
};

}  // namespace Core::Boss

namespace Core::Detect {

class BossTrigger : public PlayerHitDetector {
public:
    engine::Ref<Core::Boss::Boss> attachedBoss;
    void OnPlayerHit() override;
};

}  // namespace Core::Detect

namespace UI::Indicator {

/// The boss's life bar.
class BossLifeIndicator : public engine::Behaviour {
public:
    engine::Ref<engine::ui::ProgressBar> progressor;
    void UpdateIndicator(float ratio);
};

}  // namespace UI::Indicator
