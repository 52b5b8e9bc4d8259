// PopupManager only; the popups' own behaviours live in GameWinPopup.cpp, GameLosePopup.cpp and
// TutorialPopup.cpp.
#include "game/ui/PopupManager.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "engine/core/World.h"
#include "engine/ui/Popup.h"
#include "game/ads/AdManager.h"
#include "game/analytics/TrackingProxy.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"
#include "game/util/Extensions.h"

namespace UI {

engine::Ref<PopupManager> PopupManager::Instance;
std::function<void(bool, int)> PopupManager::LevelEndListener;

void PopupManager::Awake() { Instance = this; }

// The callback holds a Ref instead of this, because it runs only after the delay and the
// interstitial step; if the manager is gone by then, Get() gives null and no popup opens.
void PopupManager::OpenVictoryPopupDelay(int reward, float delay) {
    engine::Ref<PopupManager> self(this);
    EndLevel(
        true, reward,
        [self, reward] {
            if (PopupManager* manager = self.Get()) manager->OpenVictoryPopup(reward);
        },
        delay);
}

// Passes 0 as the reward, which is what LevelEndListener receives for a defeat.
void PopupManager::OpenLosePopupDelay(float delay) {
    engine::Ref<PopupManager> self(this);
    EndLevel(
        false, 0,
        [self] {
            if (PopupManager* manager = self.Get()) manager->OpenLosePopup();
        },
        delay);
}

// Both delayed openers end here. The popup waits for the delay, while tracking and the listener
// run within this call, so the listener hears the result before the popup opens.
void PopupManager::EndLevel(bool victory, int reward, std::function<void()> openPopup, float delay) {
    // Only the first end request of a run counts: a boss dying and the crowd emptying in the same
    // moment end the level once.
    if (GameManager::IsGameOver) return;
    GameManager::IsGameOver = true;

    // ShowInterstitial receives the popup opener as its callback, so opening the popup is left to
    // the ad step. ExecuteDelay only runs once StartCoroutine takes it.
    StartCoroutine(Misc::Extensions::ExecuteDelay(
        [openPopup = std::move(openPopup)] { Monetize::AdManager::ShowInterstitial(openPopup); }, delay));

    const int count = GameData::Count();
    Tracking::TrackingProxy::Track("Show Ad Int", fmt::format("level : {0} count : {1}", GameData::Level(), count));
    // Counts below 6 are all tracked, later ones only at multiples of five: 4, 5 and 10 send an
    // event, 7 does not.
    if (count < 6 || count % 5 == 0) Tracking::TrackingProxy::Track(fmt::format("Level_Archieved_{0}", count), "");
    if (LevelEndListener) LevelEndListener(victory, reward);
}

engine::ui::Popup* PopupManager::ShowNew(const char* name) {
    engine::ui::Popup* popup = GetWorld().GetSubsystem<engine::ui::PopupService>().GetPopup(name);
    if (popup) popup->Show(true);
    return popup;
}

// ShowNew cannot be used here, since it shows the popup before the reward could be set.
void PopupManager::OpenVictoryPopup(int award) {
    engine::ui::Popup* popup = GetWorld().GetSubsystem<engine::ui::PopupService>().GetPopup(kVictoryPopup);
    if (!popup) return;
    // The popup's layout runs InitPopup when it is shown, so the reward goes in first.
    if (auto* win = popup->gameObject().GetComponentInChildren<GameWinPopup>(true)) win->reward = award;
    popup->Show(true);
}

void PopupManager::OpenLosePopup() { ShowNew(kDefeatPopup); }

void PopupManager::OpenStackTutorialPopup() { ShowNew(kStackTutorialPopup); }

void PopupManager::OpenFlattenTutorialPopup() { ShowNew(kFlattenTutorialPopup); }

// When the service returns no popup, action is dropped without being run; a caller that has to go
// on regardless must cover that case itself.
void PopupManager::OpenDarkPopup(std::function<void()> action) {
    engine::ui::Popup* popup = GetWorld().GetSubsystem<engine::ui::PopupService>().GetPopup(kDarkPopup);
    if (!popup) return;
    // Added before Show so the callback is in place however soon the show completes.
    if (action) popup->AddShowCompletedCallback(std::move(action));
    popup->Show(true);
    m_darkPopup = popup;
    // Drops references to overlays that no longer exist, so the list does not grow with each
    // transition.
    std::erase_if(m_darkPopups, [](const engine::Ref<engine::ui::Popup>& p) { return !p; });
    m_darkPopups.emplace_back(popup);
}

engine::ui::Popup* PopupManager::CurrentDarkPopup() const { return m_darkPopup.Get(); }

// Overlays already closing are not hidden a second time. m_darkPopup is left set, so
// CurrentDarkPopup still returns the last overlay until its object is gone.
void PopupManager::CloseDarkPopup() {
    for (const engine::Ref<engine::ui::Popup>& ref : m_darkPopups) {
        engine::ui::Popup* popup = ref.Get();
        if (popup && popup->GetState() != engine::ui::PopupState::Closing) popup->Hide(true);
    }
    m_darkPopups.clear();
}

}  // namespace UI
