#pragma once
// The player's crowd: its state, one-finger steering, swipes between formations, the pull that
// keeps the members gathered, and who belongs to it.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/anim/Tween.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "engine/platform/DateTime.h"
#include "game/EngineFwd.h"
#include "game/crowd/CrowdTypes.h"

namespace UI::Indicator {
class PlayerLifeIndicator;
}

namespace Core {

class Crowd : public engine::Behaviour {
public:
    /// The crowd of the run scene, published when it is created.
    static engine::Ref<Crowd> Instance;
    /// Members below this height have left the track for good and are lost.
    static constexpr float kFallOutHeight = -25.0f;
    /// Members above this height were flung off the track and never come back within the level
    /// (a boss fight freezes their height): they are lost too.
    static constexpr float kFlyOutHeight = 60.0f;
    /// A member of a flat, fighting crowd that stands this high has been pressed up onto something
    /// (a side wall, a boss) where nothing can reach it and from which it never comes down: it is
    /// lost too, or the fight would never end.
    static constexpr float kClimbedOutHeight = 3.0f;
    /// A member of a fighting crowd this far below the track, held there by a boss fight's frozen
    /// height, went over an edge and would hang in mid-fall for ever: it is lost.
    static constexpr float kOverTheEdgeDepth = -3.0f;
    /// A member of a fighting crowd this far beyond the right border stands outside the side wall,
    /// which has no gap anywhere, where no fight reaches it: it is lost too. So is one beyond the
    /// left border held at its height by a boss fight, while the left wall stands (the tunnel
    /// opens it, and beyond it then the members go into the tunnel).
    static constexpr float kBeyondTheWall = 1.5f;

    // Settings (scene).
    engine::Ref<engine::VirtualCamera> virtualCamera;
    engine::Ref<engine::GameObject> playerCenter;
    engine::Prefab playerTemplate;
    engine::Ref<UI::Indicator::PlayerLifeIndicator> lifeIndicator;
    engine::Ref<engine::Material> playerMaterial;
    float runningSpeed = 5.0f;  ///< units per second; also scales the pull
    float centripetalSpeed = 1.2f;
    CrowdState crowdState = CrowdState::Ready;
    float transformDuration = 1.5f;     ///< seconds a formation change takes
    float transformSensitivity = 0.1f;  ///< vertical drag, as a share of the screen height, that is a swipe
    float movementControlFactor = 1.5f;
    float lerpFactor = 0.5f;
    engine::Ref<engine::GameObject> leftBorder;
    engine::Ref<engine::GameObject> rightBorder;
    /// The members in order of joining; the crowd's size is the number of entries.
    std::vector<engine::Ref<engine::GameObject>> members;
    bool isTransformed = false;  ///< true while the stacked formation is in force

    // Lifecycle.
    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;

    // Controller.
    /// x midway between the two border markers' current positions.
    float MidX() const;
    /// True when the centre's x is at most MidX.
    bool IsCrowdLeft() const;
    void TouchToStart();
    void StartRun();
    void SetReady();
    void Fight(const engine::Vector3& pos, bool changeAnim);
    void ResetCrowd();
    void FreezeYPos();

    // Formation.
    void TransformCrowdUp();
    void TransformCrowdDown();
    void ForceCrowdDown();
    void TransformCrowd();
    float GetXOffset() const;

    // Membership and appearance.
    void InitMembers();
    void IncreaseMember(int amount);
    /// A large gain at once (a revive): like IncreaseMember, but each newcomer takes a slot of the
    /// flat formation squeezed to the track's width, so a hundred cells land side by side on the
    /// track instead of piling up on one another.
    void IncreaseMemberOnTrack(int amount);
    void DecreaseMember(engine::GameObject* member);
    void DecreaseMember(int amount);
    void PopMember(engine::GameObject* member);
    void ChangeAnimation(AnimationState state);
    engine::VertexAnimationPlayer* GetAnimator(engine::GameObject* member) const;
    void SetTransparentMode();
    engine::Routine AddMember(int num);
    engine::Routine AddMemberOnTrack(int num);
    engine::Routine StopTransparentMode();

    // Read by tests and tools.
    float LeftBorderX() const { return m_leftBorder; }
    float RightBorderX() const { return m_rightBorder; }
    const engine::Vector3& FightCenter() const { return m_fightCenter; }
    bool IsTransparentMode() const { return m_isTransparentMode; }
    /// Members still alive (a member destroyed by other means is dropped from the list).
    int MemberCount() const { return static_cast<int>(members.size()); }

private:
    /// Takes the member's ref out of the list of members (as comparing refs would pick it).
    void EraseMember(engine::GameObject* member);
    void InitInput();
    void Steer();
    void JudgeSwipe();
    void SetMaterialAlpha(float alpha);
    void PruneMembers();
    /// One new member from playerTemplate (AddMember's step); null when it cannot be made.
    engine::GameObject* SpawnMember();
    /// The template's stored height, at which formations are laid out.
    float TemplateY();
    /// Formation centre: the crowd centre's x and z at the template's height.
    engine::Vector3 FormationCenter();

    /// The formation move of each member still under way, by member id (index, generation).
    std::unordered_map<uint64_t, engine::TweenHandle> m_formationTweens;
    std::optional<float> m_templateY;
    /// The world's components version and the number of members when the list last held no
    /// destroyed member.
    uint64_t m_prunedVersion = ~uint64_t{0};
    std::size_t m_prunedSize = 0;
    bool m_reportedClip = false;

    float m_leftBorder = 0;
    float m_rightBorder = 0;
    engine::Vector3 m_fightCenter{0.0f};
    bool m_isTransparentMode = false;
    float m_mouseStartX = 0, m_mouseStartY = 0;
    float m_mouseLastX = 0, m_mouseLastY = 0;
    float m_playerCenterStartX = 0;
    engine::DateTime m_lastTriggerTime = engine::DateTime::Min();
};

}  // namespace Core
