#pragma once
// Enemy crowds: clusters of hostile cells that cancel out with the player's crowd one for one.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "game/EngineFwd.h"
#include "game/crowd/CrowdTypes.h"
#include "game/track/PlayerHitDetector.h"

namespace Core {

class EnemyCrowd : public engine::Behaviour {
public:
    /// Pull multiplier while fighting.
    static constexpr float kFightPull = 7.0f;
    /// Where the count label sits above the crowd, and how it is tilted towards the camera.
    static constexpr engine::Vector3 kIndicatorOffset{0.0f, 5.0f, 0.0f};
    static constexpr engine::Vector3 kIndicatorTilt{40.0f, 0.0f, 0.0f};

    engine::Prefab playerTemplate;                     ///< one enemy member, with an Enemy behaviour
    engine::Ref<engine::GameObject> playerContainer;   ///< the enemy crowd's own object
    float centripetalSpeed = 1.2f;
    int crowdAmount = 10;
    engine::Ref<engine::Material> baseMaterial;
    engine::Prefab indicator;                          ///< world-space count label
    std::vector<engine::Ref<engine::GameObject>> members;

    void Start() override;
    void FixedUpdate() override;

    engine::Routine AddMember(int num);
    void IncreaseMember(int amount);
    void DecreaseMember(engine::GameObject* member);
    void Fight(const engine::Vector3& pos);
    void SpawnIndicator();
    engine::Color GetMaterialColor() const;

    CrowdState State() const { return m_crowdState; }
    const engine::Vector3& Focus() const { return m_focus; }

private:
    engine::Vector3 m_focus{0.0f};
    /// The body of the member at each place of the list as last found there, with the object and
    /// its components version it was found for (a miss, after the list or the object changed,
    /// looks it up again).
    struct FoundBody {
        const engine::GameObject* member = nullptr;
        uint64_t componentsVersion = 0;
        engine::Rigidbody* body = nullptr;
    };
    std::vector<FoundBody> m_bodies;
    CrowdState m_crowdState = CrowdState::Ready;
};

/// One enemy member: cancels out with the first player member it touches.
class Enemy : public engine::Behaviour {
public:
    void OnCollisionEnter(engine::Collision& collision) override;
    /// What the start of a contact with `other` does: the first player member cancels out with
    /// this one; everything else, and every later contact, is ignored.
    void OnTouched(engine::GameObject& other);
    bool IsConsumed() const { return m_isConsumed; }

private:
    bool m_isConsumed = false;
};

}  // namespace Core

namespace Core::Detect {

/// Starts the fight between the player's crowd and its enemy crowd.
class FightingTrigger : public PlayerHitDetector {
public:
    engine::Ref<Core::EnemyCrowd> attachedEnemyCrowd;
    void OnPlayerHit() override;
};

}  // namespace Core::Detect

namespace UI::Indicator {

/// The floating count label above an enemy crowd.
class EnemyCrowdIndicator : public engine::Behaviour {
public:
    engine::Ref<engine::ui::Text> amountText;
    engine::Ref<Core::EnemyCrowd> enemyCrowd;
    void FixedUpdate() override;

private:
    /// The last count, with what it was counted from: the crowd, its list's length and the
    /// world's components version (a member drops out only when its object is destroyed, which
    /// moves the version).
    engine::ObjectId m_countedCrowd{};
    std::size_t m_countedSize = 0;
    uint64_t m_countedVersion = ~uint64_t{0};
    int m_count = 0;
};

}  // namespace UI::Indicator
