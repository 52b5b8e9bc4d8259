#pragma once
// Decides that a level has ended (once), offers an interstitial, opens the end popups, the
// tutorials and the dark transition overlay; and the behaviours of those popups.

#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "game/EngineFwd.h"
#include "game/track/TrackTriggers.h"

namespace UI {

class PopupManager : public engine::Behaviour {
public:
    static engine::Ref<PopupManager> Instance;

    static constexpr const char* kVictoryPopup = "Settlement - Victory";
    static constexpr const char* kDefeatPopup = "Settlement - Defeat";
    static constexpr const char* kStackTutorialPopup = "Tutorial Swipe Up";
    static constexpr const char* kFlattenTutorialPopup = "Tutorial Swipe Down";
    static constexpr const char* kDarkPopup = "Dark";

    /// Told once per run when its end is decided (victory with its reward, or defeat with 0), for
    /// the runner's summary and trace; empty in the game itself.
    static std::function<void(bool victory, int reward)> LevelEndListener;

    void Awake() override;

    void OpenVictoryPopupDelay(int reward, float delay);
    void OpenLosePopupDelay(float delay);
    void OpenVictoryPopup(int award);
    void OpenLosePopup();
    void OpenStackTutorialPopup();
    void OpenFlattenTutorialPopup();
    void OpenDarkPopup(std::function<void()> action);
    void CloseDarkPopup();

    /// The most recently opened "Dark" overlay while it exists (null before the first or once gone).
    engine::ui::Popup* CurrentDarkPopup() const;

private:
    void EndLevel(bool victory, int reward, std::function<void()> openPopup, float delay);
    /// A new instance of the named popup shown animated; null when the name is not registered.
    engine::ui::Popup* ShowNew(const char* name);

    engine::Ref<engine::ui::Popup> m_darkPopup;
    /// Every overlay this manager opened that may still be up; closing hides them all, so an overlay
    /// opened over another one can never stay on screen for good.
    std::vector<engine::Ref<engine::ui::Popup>> m_darkPopups;
};

/// Seconds the "No ad available" notice of an end popup stays up.
inline constexpr float kNoAdNoticeSeconds = 1.5f;

/// Asks for a rewarded advertisement for an end popup's button. An advertisement that is still on
/// screen from an earlier tap makes this tap count for nothing (false). Otherwise the ad facade is
/// asked, and when it has nothing to show the notice comes up for a moment.
bool RequestRewardedAd(engine::Behaviour& popup, engine::GameObject* notice, std::function<void()> reward);

class GameWinPopup : public engine::Behaviour {
public:
    engine::Ref<engine::ui::Text> coinText;
    engine::Ref<engine::ui::Text> levelText;
    engine::Ref<engine::ui::Text> rewardText;
    /// Shown for a moment when the double claim finds no advertisement to show.
    engine::Ref<engine::GameObject> noAdNotice;
    int reward = 0;

    /// Seconds the coins take to count up into the balance before the next level.
    static constexpr float kCountUpSeconds = 0.6f;

    void InitPopup();
    void DoubleClaim();
    void NextLevel();

private:
    engine::Routine CountUpThenLeave(int from, int award);

    bool m_leaving = false;  ///< next level was taken: a second tap or a late reward does nothing
};

class GameLosePopup : public engine::Behaviour {
public:
    engine::Ref<engine::ui::Text> coinText;
    engine::Ref<engine::ui::Text> levelText;
    engine::Ref<engine::ui::Text> rewardText;
    /// Shown for a moment when the revive finds no advertisement to show.
    engine::Ref<engine::GameObject> noAdNotice;

    void InitPopup();
    void Revive();
    void TryAgain();

private:
    bool m_done = false;  ///< revived or trying again: further taps and late rewards do nothing
};

class TutorialPopup : public engine::Behaviour {
public:
    Core::Detect::TutorialType type = Core::Detect::TutorialType::Stack;
    float swipeThreshold = 0.1f;  ///< vertical drag, as a share of the screen height, that completes it

    void Update() override;
    void OnCompleteTutorial();

private:
    bool m_completed = false;
    bool m_tracking = false;
    float m_startY = 0;
};

}  // namespace UI
