#pragma once
// The run screen: level, balance, the distance bar and the tunnel's multiplier bar.

#include <string>
#include <vector>

#include "engine/anim/Tween.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "game/EngineFwd.h"

namespace UI {

class RunningUi : public engine::Behaviour {
public:
    static engine::Ref<RunningUi> Instance;

    engine::Ref<engine::ui::Text> balanceText;
    engine::Ref<engine::ui::Text> levelText;
    engine::Ref<engine::ui::ProgressBar> progressor;
    engine::Ref<engine::ui::ProgressBar> normalBossProgressor;
    engine::Ref<engine::ui::Text> rateText;
    engine::Ref<engine::Animator> rateTextAnimator;
    engine::Ref<engine::ui::Image> fillImage;
    int progressCapability = 20;               ///< cells per stage, at least 1
    std::vector<engine::Color> colorConfig;    ///< colour of stage 1, 2, 3, …; at least one

    void Awake() override;
    /// The run screen fills itself each time it is shown (its object activated).
    void OnEnable() override;
    void FixedUpdate() override;

    void InitData();
    void ShowNormalBossProgressor();
    void HideNormalBossProgressor();
    void UpdateNormalBossProgress(int amount);
    float GetNormalStageRate(int amount) const;
    void StopRateTextAnim();
    void SetColor(int level);
    engine::Color GetCurrentColor(int level) const;

    static constexpr const char* kIncreasingParameter = "Is Increasing";
    /// "x" followed by the rate with one decimal.
    static std::string FormatRate(float rate);
    /// A whole number with comma digit groups ("N0"): 1234567 gives "1,234,567".
    static std::string FormatN0(long long value);
    /// A coin balance that always fits its label: "N0" up to 999,999, then millions and billions
    /// with one decimal, rounded down ("1.2M", "3B").
    static std::string FormatBalance(long long value);
};

}  // namespace UI

namespace UI::Indicator {

/// The member-count label above the crowd, and the floating gain tips.
class PlayerLifeIndicator : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> lifeIndicator;
    engine::Ref<engine::ui::Text> lifeText;
    engine::Prefab tip;

    /// Seconds a floating tip lives.
    static constexpr float kTipLifetime = 1.2f;
    /// Seconds the indicator takes to rise or settle.
    static constexpr float kAnchorMoveDuration = 0.7f;

    void Start() override;
    void FixedUpdate() override;

    void ShowLifeAmount();
    void HideLifeAmount();
    void AnchorMoveUp();
    void AnchorMoveDown();
    void SpawnTip(const std::string& txt);
    float OriginY() const { return m_originY; }

private:
    void ReadOrigin();
    void MoveAnchorTo(float y);

    float m_originY = 0;
    bool m_originRead = false;
    engine::TweenHandle m_anchorTween;
};

}  // namespace UI::Indicator
