// The shipped run scene played level after level, headless: the menu's start control, the end
// popups and the tutorials answered through their UI paths, with advertising working, failing to
// fill, or never initialising. Each level end must reach its popup and every answer must lead back
// to the menu; nothing may stick.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/content/Library.h"
#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/platform/MemoryPreferenceStore.h"
#include "engine/platform/WallClock.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/Popup.h"
#include "engine/ui/UiSystem.h"
#include "game/GameTypes.h"
#include "game/ads/AdManager.h"
#include "game/ads/MaxAd.h"
#include "game/analytics/TrackingProxy.h"
#include "game/crowd/Crowd.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"
#include "game/ui/PopupFlow.h"
#include "game/ui/PopupManager.h"
#include "sdk/ads/SimulatedSdk.h"
#include "sdk/attribution/EventLogAttribution.h"
#include "tests/e2e/PopupPaths.h"

namespace {

using e2e::kNextLevelPath;
using e2e::kRevivePath;

using UI::PopupManager;

// Frame passes this one step to the ad SDK, the world and the wall clock alike, so the three stay
// in step. Waits given in seconds are turned into a frame count with it: 5 seconds is about 300
// frames.
constexpr float kLoopDt = 1.0f / 60.0f;
/// Game-loop seconds one level end may take, from the start tap to its popup's answer.
constexpr double kSecondsPerLevelEnd = 400.0;

// The controls' paths, as docs/ui-paths.md lists them.
constexpr const char* kStartPath = "UI/Menu UI/Start Button";
// Pressed first on each victory; whether it leads anywhere depends on the ad mode, so the loop
// falls back to the next-level control when the popup stays open.
constexpr const char* kDoubleClaimPath = "Popups/Settlement - Victory/Panel/Double Claim Button";
constexpr const char* kTryAgainPath = "Popups/Settlement - Defeat/Panel/Try Again Button";

// One parameter of the suite. The ads string picks the simulated SDK's configuration and also
// becomes the test's name suffix, so it must stay unique and made of letters, digits or
// underscores.
struct Mode {
    const char* ads;
    int levelEnds;
    // googletest finds this through argument-dependent lookup and uses it to print the parameter;
    // without it a failure would show the struct as raw bytes.
    friend void PrintTo(const Mode& mode, std::ostream* os) { *os << "--ads " << mode.ads; }
};

/// Members still counted in the crowd though they have dropped below the track.
int MembersBelowTrack(const Core::Crowd& crowd) {
    // Used for the text of the "stuck" failure, where a count above zero points to fallen members
    // that were not removed from the crowd.
    int n = 0;
    for (const auto& ref : crowd.members) {
        // A reference that no longer resolves to an object is skipped. A member at y = -5.5
        // counts, one at -4 does not.
        if (const engine::GameObject* m = ref.Get(); m && m->transform().GetPosition().y < -5.0f) ++n;
    }
    return n;
}

// The fixture loads the run scene with a simulated SDK, an in-memory store and a hand-driven
// clock. SetUp prepares the process-wide state before the scene loads, Frame is the single place
// where time moves, and TearDown destroys the world before it clears the static pointers the game
// reads.
class GameLoopTest : public ::testing::TestWithParam<Mode> {
protected:
    engine::content::TypeRegistry registry;
    std::unique_ptr<engine::content::Library> library;
    attribution::EventLogAttribution events;
    std::unique_ptr<ads::SimulatedSdk> sdk;  // outlives the world
    std::unique_ptr<engine::World> world;
    // Borrowed from the world, which owns the clock through its config; usable only while the
    // world lives.
    engine::ManualWallClock* clock = nullptr;
    // Counts showings by popup name, filled by the listener set in SetUp. Reading a name that was
    // never shown gives zero, since operator[] creates the entry.
    std::map<std::string, int> popupsShown;

    void SetUp() override {
        // These values are static and survive from one parameter's run to the next, so they are
        // cleared before the scene can read them.
        GameData::ResetForTests();
        GameManager::IsGameOver = false;
        Monetize::AdManager::ResetSlots();
        engine::RegisterEngineTypes(registry);
        RegisterGameTypes(registry);
        library = std::make_unique<engine::content::Library>(CELLSTORM_CONTENT_DIR, registry);

        // The mode decides how ads behave; the fixed seeds here and in the world's config keep
        // repeated runs comparable.
        ads::SimulatedSdkConfig adsConfig = ads::SimulatedSdkConfig::ForMode(GetParam().ads);
        adsConfig.seed = 7;
        sdk = std::make_unique<ads::SimulatedSdk>(adsConfig);
        // The static pointers refer to members of this fixture, so they are set before the scene
        // loads and cleared again in TearDown.
        Monetize::MaxAd::Sdk = sdk.get();
        Tracking::TrackingProxy::SetSdk(&events);

        engine::WorldConfig config;
        config.seed = 7;
        config.store = std::make_unique<engine::MemoryPreferenceStore>();
        auto manual =
            std::make_unique<engine::ManualWallClock>(*engine::DateTime::Parse("06/01/2025 10:00:00"));
        // The raw pointer is taken before the unique_ptr is moved away; the move leaves the clock
        // at the same address, so Frame can go on advancing it.
        clock = manual.get();
        config.clock = std::move(manual);
        world = std::make_unique<engine::World>(std::move(config));
        engine::ConnectWorldToContent(*world, *library);
        // Installed before the scene is loaded, so a popup shown during loading would be counted
        // as well.
        world->GetSubsystem<engine::ui::PopupService>().SetListener(
            [this](const std::string& name, const std::string& action) {
                // Other actions are ignored, so one showing adds exactly one however it ends.
                if (action == "show") ++popupsShown[name];
            });
        std::string error;
        ASSERT_NE(world->LoadScene("run", &error), nullptr) << error;
    }

    void TearDown() override {
        // The world goes first because it must not outlive the SDK, and because its objects may
        // still reach the static pointers while they are destroyed.
        world.reset();
        Monetize::MaxAd::Sdk = nullptr;
        Monetize::AdManager::ResetSlots();
        Tracking::TrackingProxy::SetSdk(nullptr);
        GameManager::IsGameOver = false;
    }

    // The SDK moves first, so whatever its update changes is visible to the world's tick in the
    // same frame. The wall clock moves last, so the tick still sees the time at which the frame
    // began.
    void Frame() {
        sdk->Update(kLoopDt);
        world->Tick(kLoopDt);
        clock->Advance(kLoopDt);
    }
    /// Frames until cond holds or seconds of loop time pass; true when it held.
    template <class F>
    bool RunUntil(F cond, double seconds) {
        // The condition is tested before each frame and once more after the last. A condition that
        // already holds costs no frame, and one that the final frame brings about still counts.
        for (int i = 0; i < static_cast<int>(seconds / kLoopDt); ++i) {
            if (cond()) return true;
            Frame();
        }
        return cond();
    }

    // Returns null for a popup that is showing but in another state than Open, so callers do not
    // press controls during a transition. The same rule makes "no longer open" true as soon as the
    // popup leaves that state.
    engine::ui::Popup* OpenPopup(const char* name) {
        for (engine::ui::Popup* p : world->GetSubsystem<engine::ui::PopupService>().GetShowingPopups()) {
            if (p->GetPopupName() == name && p->GetState() == engine::ui::PopupState::Open) return p;
        }
        return nullptr;
    }
    bool AnyPopupShowing() {
        return !world->GetSubsystem<engine::ui::PopupService>().GetShowingPopups().empty();
    }
    // Stricter than the navigation node alone: a popup in any state, even one not fully open,
    // means the menu is not yet ready.
    bool AtMenu() {
        auto* nav = engine::ui::NavigationController::Find(*world, UI::kMainController);
        return nav && nav->GetCurrentNode() == UI::kMenuNode && !AnyPopupShowing();
    }
    // A refused click is recorded with its reason but does not end the test; the wait that follows
    // then shows what the click failed to bring about.
    void Click(const char* path) {
        std::string reason;
        EXPECT_TRUE(world->GetSubsystem<engine::ui::UiSystem>().ClickByPath(path, &reason))
            << path << ": " << reason;
    }
    /// A finger swipe from the middle of the screen, up or down by a quarter of its height.
    void Swipe(bool up) {
        // An upward swipe runs from 0.4 to 0.65 of the screen height in six moves, a downward one
        // from 0.6 to 0.35. The press, the six moves and the release are each followed by a frame,
        // eight in all, so the game sees a gesture spread over time.
        engine::Input& input = world->GetInput();
        const float x = input.ScreenWidth() * 0.5f;
        float y = input.ScreenHeight() * (up ? 0.4f : 0.6f);
        const float step = input.ScreenHeight() * 0.25f / 6.0f * (up ? 1.0f : -1.0f);
        input.PushPointerDown({x, y});
        Frame();
        for (int i = 0; i < 6; ++i) {
            y += step;
            input.PushPointerMove({x, y});
            Frame();
        }
        input.PushPointerUp({x, y});
        Frame();
    }
};

TEST_P(GameLoopTest, EveryLevelEndReachesItsPopupAndLeadsBackToTheMenu) {
    // Decides which outcomes are allowed: a doubled reward and a revive are expected in this mode
    // and forbidden in the other two.
    const bool adsWork = std::string(GetParam().ads) == "normal";
    ASSERT_TRUE(RunUntil([&] { return AtMenu(); }, 5)) << "the scene does not open on the menu";

    // Kept by the test from what it did, and compared at the end with popupsShown, which the popup
    // service reported on its own.
    int victories = 0, defeats = 0, doubled = 0, revives = 0;
    for (int end = 0; end < GetParam().levelEnds; ++end) {
        SCOPED_TRACE(fmt::format("level end {} on level {}", end + 1, GameData::Level()));
        ASSERT_TRUE(RunUntil([&] { return AtMenu(); }, 30)) << "the menu did not come back";
        // Taken before the start tap, as the baseline for the level step and for the points paid
        // by this level end.
        const int level = GameData::Level();
        const int point = GameData::Point();
        Click(kStartPath);
        Frame();
        // Looked up again on each pass, after the start control has had a frame to take effect.
        Core::Crowd* crowd = Core::Crowd::Instance.Get();
        ASSERT_NE(crowd, nullptr);
        EXPECT_EQ(crowd->crowdState, Core::CrowdState::Running);
        EXPECT_FALSE(GameManager::IsGameOver);
        // Every other run gets a crowd strong enough to win, so both endings come up.
        if (end % 2 == 0) crowd->IncreaseMember(40);

        // One revive is tried per pass. If the revived run is lost again, the second defeat goes
        // straight to Try Again, which bounds the pass.
        bool answered = false, triedRevive = false;
        // Measured in unscaled time, so a popup that stops or slows scaled time cannot hold the
        // deadline back. It is set once and still covers the run after a revive.
        const double deadline = world->GetTime().unscaledTime + kSecondsPerLevelEnd;
        while (!answered) {
            ASSERT_LT(world->GetTime().unscaledTime, deadline)
                << "stuck: no popup answered the level end; the crowd has " << crowd->MemberCount()
                << " members (" << MembersBelowTrack(*crowd) << " below the track), state "
                << static_cast<int>(crowd->crowdState);
            Frame();
            // Swipe runs frames of its own. If the tutorial is still open afterwards, the next
            // pass of the loop swipes again.
            if (OpenPopup(PopupManager::kStackTutorialPopup)) Swipe(true);
            if (OpenPopup(PopupManager::kFlattenTutorialPopup)) Swipe(false);
            if (auto* win = OpenPopup(PopupManager::kVictoryPopup)) {
                // The reward is read while the popup is open, because the popup may be gone once
                // the claim has been answered.
                const int reward = win->gameObject().GetComponent<UI::GameWinPopup>()->reward;
                Click(kDoubleClaimPath);
                // A completed ad moves on by itself; otherwise the plain reward is taken.
                if (RunUntil([&] { return !OpenPopup(PopupManager::kVictoryPopup); }, 8)) {
                    ++doubled;
                } else {
                    // The popup stayed open for 8 seconds, so no ad completed; the plain control
                    // must still work after the failed attempt.
                    Click(kNextLevelPath);
                }
                ASSERT_TRUE(RunUntil([&] { return AtMenu(); }, 10));
                EXPECT_EQ(GameData::Level(), level + 1);
                // Read once the menu is back, when the payment must be complete. For a reward of
                // 50, working ads may give 50 or 100, the other modes exactly 50.
                const int paid = GameData::Point() - point;
                EXPECT_TRUE(paid == reward || (adsWork && paid == 2 * reward))
                    << "paid " << paid << " of " << reward;
                if (!adsWork) {
                    EXPECT_EQ(paid, reward);
                }
                ++victories;
                answered = true;
            } else if (OpenPopup(PopupManager::kDefeatPopup)) {
                if (!triedRevive) {
                    triedRevive = true;
                    Click(kRevivePath);
                    // The popup leaving its Open state within 8 seconds is taken as the sign that
                    // the revive was granted.
                    if (RunUntil([&] { return !OpenPopup(PopupManager::kDefeatPopup); }, 8)) {
                        // Revived: the run goes on to its next end.
                        EXPECT_FALSE(GameManager::IsGameOver);
                        ++revives;
                        // The level end is not yet answered, so the loop goes on with the same
                        // crowd, level and deadline.
                        continue;
                    }
                }
                // Reached when the revive was refused or had already been used in this pass. The
                // level must then stay where it was.
                Click(kTryAgainPath);
                ASSERT_TRUE(RunUntil([&] { return AtMenu(); }, 10));
                EXPECT_EQ(GameData::Level(), level);
                ++defeats;
                answered = true;
            }
        }
    }

    EXPECT_GT(victories, 0);
    // Every defeat opens the defeat popup, whether it is then revived or tried again.
    EXPECT_GT(popupsShown[PopupManager::kDefeatPopup], 0);
    // A run that is revived once and then lost shows the popup twice and adds one to each counter,
    // so the sum still matches.
    EXPECT_EQ(popupsShown[PopupManager::kDefeatPopup], defeats + revives);
    if (adsWork) {
        EXPECT_GT(doubled, 0);
        EXPECT_GT(revives, 0);
        // The first levels teach both swipes.
        EXPECT_GT(popupsShown[PopupManager::kStackTutorialPopup], 0);
        EXPECT_GT(popupsShown[PopupManager::kFlattenTutorialPopup], 0);
    } else {
        // Without a completed ad neither the doubled claim nor the revive may succeed, not even
        // once.
        EXPECT_EQ(doubled + revives, 0);
    }
    EXPECT_EQ(popupsShown[PopupManager::kVictoryPopup], victories);
    // A fault raised inside a behaviour need not stop the loop, so the count is checked in its own
    // right.
    EXPECT_EQ(world->FaultCount(), 0u);
}

// The crowd is strengthened on even passes, so eight level ends hold four strengthened runs and
// four ends hold two.
INSTANTIATE_TEST_SUITE_P(AdModes, GameLoopTest,
                         ::testing::Values(Mode{"normal", 8}, Mode{"fail", 4}, Mode{"none", 4}),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return std::string(info.param.ads);
                         });

}  // namespace
