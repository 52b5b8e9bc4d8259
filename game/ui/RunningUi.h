#pragma once
// The run screen: level, balance, the distance bar and the tunnel's multiplier bar.

#include <string>
#include <vector>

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
    void FixedUpdate() override;

    void InitData();
    void ShowNormalBossProgressor();
    void HideNormalBossProgressor();
    void UpdateNormalBossProgress(int amount);
    float GetNormalStageRate(int amount) const;
    void StopRateTextAnim();
    void SetColor(int level);
    engine::Color GetCurrentColor(int level) const;
};

}  // namespace UI

namespace UI::Indicator {

/// The member-count label above the crowd, and the floating gain tips.
class PlayerLifeIndicator : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> lifeIndicator;
    engine::Ref<engine::ui::Text> lifeText;
    engine::Prefab tip;

    void Start() override;
    void FixedUpdate() override;

    void ShowLifeAmount();
    void HideLifeAmount();
    void AnchorMoveUp();
    void AnchorMoveDown();
    void SpawnTip(const std::string& txt);
    float OriginY() const { return m_originY; }

private:
    float m_originY = 0;
    bool m_originRead = false;
};

}  // namespace UI::Indicator
