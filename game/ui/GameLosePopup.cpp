// The defeat popup: a revive for a rewarded ad, or another try at the same level.
#include <fmt/format.h>

#include "engine/audio/SoundService.h"
#include "engine/core/World.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Popup.h"
#include "game/ads/AdManager.h"
#include "game/analytics/TrackingProxy.h"
#include "game/crowd/Crowd.h"
#include "game/level/LevelManager.h"
#include "game/opponents/Boss.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"
#include "game/ui/PopupFlow.h"
#include "game/ui/PopupManager.h"
#include "game/ui/RunningUi.h"

namespace UI {

namespace {

constexpr int kReviveMembers = 100;

/// The crowd gets its cells back and the run, or the boss fight, goes on.
void ReviveRun(engine::World& world) {
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    world.GetSubsystem<engine::SoundService>().Play("General", "Revive");
    if (crowd) {
        crowd->SetTransparentMode();
        // Still game over here, so the gain gives no haptic pulse.
        crowd->IncreaseMemberOnTrack(kReviveMembers);
        // The count above the crowd hid itself when the crowd died out: bring it back.
        if (auto* indicator = crowd->lifeIndicator.Get()) indicator->ShowLifeAmount();
    }
    auto* trigger = world.FindObjectOfType<Core::Detect::BossTrigger>(true);
    if (!trigger || !trigger->isTriggered) {
        if (crowd) {
            crowd->ChangeAnimation(Core::AnimationState::Running);
            crowd->crowdState = Core::CrowdState::Running;
        }
    } else if (Core::Boss::Boss* boss = trigger->attachedBoss.Get()) {
        boss->ReAttack();
    }
    GameManager::IsGameOver = false;
}

}  // namespace

void GameLosePopup::InitPopup() {
    if (auto* label = coinText.Get()) label->SetText(RunningUi::FormatBalance(GameData::Point()));
    if (auto* label = levelText.Get()) label->SetText(fmt::format("Level {0}", GameData::Level()));
    if (auto* label = rewardText.Get()) label->SetText("+0");
    GetWorld().GetSubsystem<engine::SoundService>().Play("General", "Defeat");
    Tracking::TrackingProxy::Track("Fight Lose", LevelCountValue());
}

void GameLosePopup::Revive() {
    if (m_done) return;
    engine::Ref<GameLosePopup> self(this);
    const bool counted = RequestRewardedAd(*this, noAdNotice.Get(), [self] {
        // A reward that arrives after "try again" was taken, or a second one, revives nothing.
        GameLosePopup* popup = self.Get();
        if (!popup || popup->m_done) return;
        popup->m_done = true;
        ReviveRun(popup->GetWorld());
        if (engine::ui::Popup* owner = engine::ui::Popup::FindOwner(*popup)) owner->Hide(true);
    });
    if (counted) Tracking::TrackingProxy::Track("Rv Button", LevelCountValue() + " type : revive");
}

void GameLosePopup::TryAgain() {
    if (m_done) return;
    m_done = true;
    engine::Ref<GameLosePopup> self(this);
    engine::World* world = &GetWorld();
    RunBehindDarkOverlay(*world, [self, world] {
        if (Core::LevelManager* levels = Core::LevelManager::Instance.Get()) levels->RebuildLevel();
        if (GameLosePopup* popup = self.Get()) {
            if (engine::ui::Popup* owner = engine::ui::Popup::FindOwner(*popup)) owner->Hide(false);
        }
        GoToMenu(*world);
    });
}

}  // namespace UI
