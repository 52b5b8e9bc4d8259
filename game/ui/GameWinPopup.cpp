// The victory popup: shows the balance and the reward, pays it (doubled after a rewarded ad) and
// leads to the next level behind the dark overlay.
#include <fmt/format.h>

#include "engine/audio/SoundService.h"
#include "engine/core/World.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Popup.h"
#include "game/ads/AdManager.h"
#include "game/analytics/TrackingProxy.h"
#include "game/level/LevelManager.h"
#include "game/progress/GameData.h"
#include "game/ui/PopupFlow.h"
#include "game/ui/PopupManager.h"
#include "game/ui/RunningUi.h"

namespace UI {

namespace {
std::string LevelCountValue() {
    return fmt::format("level : {0} count : {1}", GameData::Level(), GameData::Count());
}
}  // namespace

void GameWinPopup::InitPopup() {
    // The balance before this reward: the reward is paid when the player moves on.
    if (auto* label = coinText.Get()) label->SetText(RunningUi::FormatBalance(GameData::Point()));
    if (auto* label = levelText.Get()) label->SetText(fmt::format("LEVEL {0}", GameData::Level()));
    if (auto* label = rewardText.Get()) label->SetText(fmt::format("+{0}", RunningUi::FormatN0(reward)));
    GetWorld().GetSubsystem<engine::SoundService>().Play("General", "Victory");
    Tracking::TrackingProxy::Track("Fight Win", LevelCountValue());
}

void GameWinPopup::DoubleClaim() {
    if (m_leaving) return;
    engine::Ref<GameWinPopup> self(this);
    Monetize::AdManager::ShowRv(
        [self] {
            // The reward may arrive after the player has already taken the plain reward.
            GameWinPopup* popup = self.Get();
            if (!popup || popup->m_leaving) return;
            popup->reward *= 2;
            popup->NextLevel();
        },
        {});
    Tracking::TrackingProxy::Track("Rv Button", LevelCountValue() + " type : double claim");
}

void GameWinPopup::NextLevel() {
    if (m_leaving) return;
    m_leaving = true;
    engine::Ref<GameWinPopup> self(this);
    const int award = reward;
    engine::World* world = &GetWorld();
    RunBehindDarkOverlay(*world, [self, award, world] {
        GameData::SetLevel(GameData::Level() + 1);
        GameData::SetPoint(GameData::Point() + award);
        if (Core::LevelManager* levels = Core::LevelManager::Instance.Get()) levels->RebuildLevel();
        if (GameWinPopup* popup = self.Get()) {
            if (engine::ui::Popup* owner = engine::ui::Popup::FindOwner(*popup)) owner->Hide(false);
        }
        GoToMenu(*world);
    });
}

}  // namespace UI
