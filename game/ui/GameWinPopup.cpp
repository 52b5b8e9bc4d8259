// The victory popup: shows the balance and the reward, pays it (doubled after a rewarded ad) and
// leads to the next level behind the dark overlay.
#include <fmt/format.h>

#include <algorithm>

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

void GameWinPopup::InitPopup() {
    // The balance before this reward: the reward is paid when the player moves on.
    if (auto* label = coinText.Get()) label->SetText(RunningUi::FormatBalance(GameData::Point()));
    if (auto* label = levelText.Get()) label->SetText(fmt::format("Level {0}", GameData::Level()));
    if (auto* label = rewardText.Get()) label->SetText(fmt::format("+{0}", RunningUi::FormatN0(reward)));
    GetWorld().GetSubsystem<engine::SoundService>().Play("General", "Victory");
    Tracking::TrackingProxy::Track("Fight Win", LevelCountValue());
}

bool RequestRewardedAd(engine::Behaviour& popup, engine::GameObject* notice, std::function<void()> reward) {
    if (Monetize::AdManager::IsRvShowing()) return false;
    engine::Ref<engine::GameObject> noticeRef(notice);
    engine::Ref<engine::Behaviour> owner(&popup);
    auto showNotice = [noticeRef, owner] {
        engine::GameObject* shown = noticeRef.Get();
        engine::Behaviour* behaviour = owner.Get();
        if (!shown || !behaviour) return;
        shown->SetActive(true);
        behaviour->CancelInvoke();
        behaviour->Invoke(
            [noticeRef] {
                if (engine::GameObject* n = noticeRef.Get()) n->SetActive(false);
            },
            kNoAdNoticeSeconds);
    };
    // Without an initialised facade and a rewarded slot the request would vanish without a word.
    if (!Monetize::AdManager::IsInitialized || !Monetize::AdManager::ShowRvAction) {
        showNotice();
    } else {
        Monetize::AdManager::ShowRv(std::move(reward), showNotice);
    }
    return true;
}

void GameWinPopup::DoubleClaim() {
    if (m_leaving) return;
    engine::Ref<GameWinPopup> self(this);
    const bool counted = RequestRewardedAd(*this, noAdNotice.Get(), [self] {
        // The reward may arrive after the player has already taken the plain reward.
        GameWinPopup* popup = self.Get();
        if (!popup || popup->m_leaving) return;
        popup->reward *= 2;
        popup->NextLevel();
    });
    if (counted) Tracking::TrackingProxy::Track("Rv Button", LevelCountValue() + " type : double claim");
}

void GameWinPopup::NextLevel() {
    if (m_leaving) return;
    m_leaving = true;
    StartCoroutine(CountUpThenLeave(GameData::Point(), reward));
}

engine::Routine GameWinPopup::CountUpThenLeave(int from, int award) {
    // The reward counts into the balance on the real clock, with a tick every few frames, before
    // the overlay comes down.
    constexpr int kTicks = 10;
    engine::World& here = GetWorld();
    auto& sounds = here.GetSubsystem<engine::SoundService>();
    double elapsed = 0;
    int ticks = 0;
    while (award > 0 && elapsed < kCountUpSeconds) {
        co_await engine::NextFrame();
        elapsed += here.GetTime().unscaledDeltaTime;
        const double share = std::min(1.0, elapsed / kCountUpSeconds);
        const long long counted = static_cast<long long>(static_cast<double>(award) * share);
        if (auto* label = coinText.Get()) label->SetText(RunningUi::FormatBalance(from + counted));
        if (auto* label = rewardText.Get())
            label->SetText(fmt::format("+{0}", RunningUi::FormatN0(award - counted)));
        const int due = static_cast<int>(share * kTicks);
        if (due > ticks) {
            ticks = due;
            sounds.Play("General", "Coin");
        }
    }
    engine::Ref<GameWinPopup> self(this);
    engine::World* world = &GetWorld();
    RunBehindDarkOverlay(*world, [self, award, world] {
        {
            // The next level and its reward are one step of progress: saved together.
            GameData::SaveTogether save;
            GameData::SetLevel(GameData::SaturatingAdd(GameData::Level(), 1));
            GameData::SetPoint(GameData::SaturatingAdd(GameData::Point(), award));
        }
        if (Core::LevelManager* levels = Core::LevelManager::Instance.Get()) levels->RebuildLevel();
        if (GameWinPopup* popup = self.Get()) {
            if (engine::ui::Popup* owner = engine::ui::Popup::FindOwner(*popup)) owner->Hide(false);
        }
        GoToMenu(*world);
    });
}

}  // namespace UI
