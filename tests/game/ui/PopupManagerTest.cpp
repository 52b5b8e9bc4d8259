/*
 * Checks how the popup manager ends a run: which end counts, what it reports, and when the popup
 * opens. A delayed open sets the game-over flag and sends its events at the call, then waits for
 * the delay and for an interstitial if a slot is installed, and only then shows the popup. The
 * game-over flag also makes later ends of the same run ignored, so a test that ends several runs
 * clears it in between. The last tests cover the dark overlay, whose action runs when it is fully
 * shown.
 */
#include "game/ui/PopupManager.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/ui/Popup.h"
#include "game/analytics/TrackingProxy.h"
#include "sdk/attribution/EventLogAttribution.h"
#include "tests/game/level/RunWorldFixture.h"

namespace {

using UI::PopupManager;

class PopupManagerTest : public run_test::RunWorld {
protected:
    attribution::EventLogAttribution events;
    PopupManager* manager = nullptr;

    engine::ui::PopupService& Popups() { return world.GetSubsystem<engine::ui::PopupService>(); }

    void SetUp() override {
        Tracking::TrackingProxy::SetSdk(&events);
        manager = world.CreateGameObject("Popup Manager")->AddComponent<PopupManager>();
        // The component is there for its reward field. Nothing is hooked to showing, so opening
        // this popup adds no event, which the event counts below depend on.
        Popups().Register(PopupManager::kVictoryPopup, MakeTemplate("Victory", [](engine::GameObject& o) {
                              o.AddComponent<UI::GameWinPopup>();
                          }));
        Popups().Register(PopupManager::kDefeatPopup, MakeTemplate("Defeat", [](engine::GameObject&) {}));
        Popups().Register(PopupManager::kDarkPopup, MakeTemplate("Dark", [](engine::GameObject&) {}));
        Step();
    }
    void TearDown() override { Tracking::TrackingProxy::SetSdk(nullptr); }

    std::vector<std::string> ShowingNames() {
        std::vector<std::string> out;
        for (engine::ui::Popup* p : Popups().GetShowingPopups()) out.push_back(p->GetPopupName());
        return out;
    }
    std::vector<std::string> EventNames() const {
        std::vector<std::string> out;
        for (const auto& e : events.Events()) out.push_back(e.name);
        return out;
    }
};

TEST_F(PopupManagerTest, OnlyTheFirstEndOfARunCounts) {
    GameData::SetLevel(7);
    GameData::SetCount(12);
    std::vector<std::pair<bool, int>> ends;
    // The listener is static and writes to a local list, so it is removed again before the test
    // ends.
    PopupManager::LevelEndListener = [&](bool victory, int reward) { ends.emplace_back(victory, reward); };
    manager->OpenVictoryPopupDelay(2150, 5.0f);
    // This end has the shorter delay. If it were not ignored, the defeat popup would be up after 1
    // s, long before the victory's 5 s.
    manager->OpenLosePopupDelay(1.0f);  // the crowd empties right after the boss died
    PopupManager::LevelEndListener = nullptr;
    EXPECT_TRUE(GameManager::IsGameOver);
    // The end is reported during the call itself: no frame has been stepped yet.
    EXPECT_EQ(ends, (std::vector<std::pair<bool, int>>{{true, 2150}}));
    ASSERT_EQ(events.Events().size(), 1u);
    EXPECT_EQ(events.Events()[0].name, "Show Ad Int");
    EXPECT_EQ(events.Events()[0].parameters.at("Show Ad Int"), "level : 7 count : 12");

    // 4.9 s and then 5.1 s enclose the 5 s delay from both sides.
    StepSeconds(4.9);
    EXPECT_TRUE(ShowingNames().empty());
    StepSeconds(0.2);
    EXPECT_EQ(ShowingNames(), std::vector<std::string>{PopupManager::kVictoryPopup});
    auto* win = Popups().GetShowingPopups()[0]->GetComponent<UI::GameWinPopup>();
    EXPECT_EQ(win->reward, 2150);
    EXPECT_EQ(events.Events().size(), 1u);
}

TEST_F(PopupManagerTest, LevelAchievedIsSentForTheFirstFiveRunsAndEveryFifth) {
    // The event goes out when the count is at most 5 or a multiple of 5: 5 and 10 send it, while
    // 6, 9 and 11 do not.
    const std::pair<int, bool> cases[] = {{1, true},  {2, true},   {5, true},   {6, false}, {9, false},
                                          {10, true}, {11, false}, {15, true},  {20, true}, {24, false}};
    for (bool victory : {true, false}) {
        for (auto [count, expected] : cases) {
            events.Clear();
            // The previous pass left the run ended, and a second end would be ignored without
            // sending anything.
            GameManager::IsGameOver = false;
            GameData::SetCount(count);
            if (victory) {
                manager->OpenVictoryPopupDelay(10, 1.0f);
            } else {
                manager->OpenLosePopupDelay(1.0f);
            }
            // The order is part of the check: the ad event comes first, the level event second.
            std::vector<std::string> want{"Show Ad Int"};
            // The spelling has to match the name that is sent; for count 10 it is
            // "Level_Archieved_10".
            if (expected) want.push_back(fmt::format("Level_Archieved_{}", count));
            EXPECT_EQ(EventNames(), want) << "count " << count << (victory ? " victory" : " defeat");
            if (expected) {
                EXPECT_EQ(events.Events()[1].parameters.at(want[1]), "");
            }
        }
    }
}

TEST_F(PopupManagerTest, ThePopupWaitsForTheInterstitialToFinish) {
    Monetize::AdManager::Continuation pending;
    // The slot keeps the continuation instead of calling it, like an ad that is still open.
    Monetize::AdManager::ShowInterstitialAction = [&](Monetize::AdManager::Continuation next) { pending = next; };
    manager->OpenLosePopupDelay(1.0f);
    StepSeconds(1.02);
    ASSERT_TRUE(pending);
    EXPECT_TRUE(ShowingNames().empty());  // the advertisement is on screen
    // Finishing the ad opens the popup within the call, with no further frame needed.
    pending();
    EXPECT_EQ(ShowingNames(), std::vector<std::string>{PopupManager::kDefeatPopup});
}

TEST_F(PopupManagerTest, WithoutAnInterstitialSlotThePopupStillOpensAfterTheDelay) {
    manager->OpenLosePopupDelay(1.0f);
    // 0.98 s and then 1.02 s enclose the 1 s delay.
    StepSeconds(0.98);
    EXPECT_TRUE(ShowingNames().empty());
    StepSeconds(0.04);
    EXPECT_EQ(ShowingNames(), std::vector<std::string>{PopupManager::kDefeatPopup});
}

TEST_F(PopupManagerTest, AnUnknownPopupNameOpensNothing) {
    Popups().Register(PopupManager::kVictoryPopup, engine::Prefab());
    manager->OpenVictoryPopup(150);
    // The victory name now has an empty prefab, and this fixture registers no stack tutorial; both
    // requests must end quietly.
    manager->OpenStackTutorialPopup();
    EXPECT_TRUE(ShowingNames().empty());
}

TEST_F(PopupManagerTest, TheDarkOverlayRunsItsActionOnceFullyShown) {
    int runs = 0;
    manager->OpenDarkPopup([&] { ++runs; });
    EXPECT_EQ(ShowingNames(), std::vector<std::string>{PopupManager::kDarkPopup});
    EXPECT_EQ(runs, 0);
    // Long enough for the overlay to come up fully, which is when the action runs, not when it is
    // opened.
    StepSeconds(0.4);
    EXPECT_EQ(runs, 1);

    manager->CloseDarkPopup();
    StepSeconds(0.4);
    EXPECT_TRUE(ShowingNames().empty());
    EXPECT_EQ(manager->CurrentDarkPopup(), nullptr);
    // Closing must not run the action a second time.
    EXPECT_EQ(runs, 1);
}

TEST_F(PopupManagerTest, ClosingWithoutAnOverlayDoesNothingAndAMissingOverlayDropsItsAction) {
    manager->CloseDarkPopup();
    Popups().Register(PopupManager::kDarkPopup, engine::Prefab());
    bool ran = false;
    manager->OpenDarkPopup([&] { ran = true; });
    StepSeconds(0.5);
    // The action is dropped, not run at once or later, so a caller that has to go on without an
    // overlay must see to that itself.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(ShowingNames().empty());
}

TEST_F(PopupManagerTest, ClosingAlsoHidesAnOverlayOpenedBeneathTheLatest) {
    manager->OpenDarkPopup({});
    StepSeconds(0.1);
    manager->OpenDarkPopup({});
    // A single close has to hide both overlays. If it reached only the latest, the one beneath
    // would stay over the screen.
    manager->CloseDarkPopup();
    StepSeconds(0.4);
    EXPECT_TRUE(ShowingNames().empty());
}

}  // namespace
