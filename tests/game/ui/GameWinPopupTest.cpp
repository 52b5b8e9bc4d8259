/*
 * Checks what the victory popup pays, when it pays and how it moves to the next level. OpenVictory
 * shows the popup with a reward, then the tests call NextLevel and DoubleClaim as taps and let the
 * ad slot answer or stay silent. Whichever settles the reward first, a next-level tap or a
 * completed ad, fixes the payout, and later taps or rewards add nothing. After settling, the world
 * must be stepped long enough for the coin count and any dark overlay before level, balance and
 * blocks are read.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/ui/EndPopupFixture.h"

namespace {

using UI::GameWinPopup;
using UI::PopupManager;

class GameWinPopupTest : public end_popup_test::EndPopupWorld {
protected:
    GameWinPopup* OpenVictory(int reward) {
        // Opens at once, without the delay and run-end bookkeeping of the manager's delayed call.
        manager->OpenVictoryPopup(reward);
        Step();
        return Showing<GameWinPopup>(PopupManager::kVictoryPopup);
    }
};

TEST_F(GameWinPopupTest, ShowingThePopupFillsItWithTheBalanceBeforeTheReward) {
    GameData::SetLevel(3);
    GameData::SetCount(4);
    GameData::SetPoint(12345);
    GameWinPopup* win = OpenVictory(1250);
    ASSERT_NE(win, nullptr);
    // The balance leaves out the pending 1,250: it reads 12,345 and not 13,595.
    EXPECT_EQ(win->coinText->GetText(), "12,345");
    EXPECT_EQ(win->levelText->GetText(), "Level 3") << "spelt as on the menu and the run HUD";
    EXPECT_EQ(win->rewardText->GetText(), "+1,250");
    EXPECT_EQ(ValuesOf("Fight Win"), std::vector<std::string>{"level : 3 count : 4"});
}

TEST_F(GameWinPopupTest, TheRewardIsPaidOnceAndDoubledOnlyByACompletedAd) {
    // Reward is not a tap: it stands for the ad reporting that it was watched.
    enum Tap { Next, Double, Reward };
    struct Case {
        const char* name;
        std::vector<Tap> taps;
        int paid;
    };
    // Traces of the rule: Double, Next, Reward pays 150, because Next settles it and the late
    // reward finds nothing to pay. Double, Reward, Next pays 300, because the reward has already
    // settled it. Double followed by Next pays the plain 150, as a double claim alone pays
    // nothing.
    const Case cases[] = {
        {"next level", {Next}, 150},
        {"next level tapped twice", {Next, Next}, 150},
        {"double claim and its reward", {Double, Reward}, 300},
        {"the reward reported twice", {Double, Reward, Reward}, 300},
        {"double claim tapped twice", {Double, Double, Reward, Reward}, 300},
        {"double claim, then next level before the reward", {Double, Next, Reward}, 150},
        {"double claim closed without its reward, then next level", {Double, Next}, 150},
        {"the reward and a next-level tap together", {Double, Reward, Next}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rewards.clear();
        // The cases share one world, and each leaves it a level further on and richer, so results
        // are compared with these starting values.
        const int level = GameData::Level();
        const int point = GameData::Point();
        // If the track has no level block yet, this is null and the check that the old block is
        // gone passes by itself.
        engine::Ref<engine::GameObject> oldBlock = Blocks().empty() ? nullptr : Blocks().front();
        GameWinPopup* win = OpenVictory(150);
        ASSERT_NE(win, nullptr);
        for (Tap tap : c.taps) {
            if (tap == Next) win->NextLevel();
            if (tap == Double) win->DoubleClaim();
            if (tap == Reward) GrantReward();
            // A frame after each entry makes the taps arrive one after another, as a player's
            // would.
            Step();
        }
        StepSeconds(1.5);  // overlay up, level rebuilt, overlay gone

        EXPECT_EQ(GameData::Level(), level + 1);
        EXPECT_EQ(GameData::Point(), point + c.paid);
        ASSERT_EQ(Blocks().size(), 1u);
        EXPECT_EQ(oldBlock.Get(), nullptr);  // rebuilt, not kept
        // Odd levels use the A block and even ones the B block: moving from 1 to 2 must give
        // "Level B Block".
        EXPECT_EQ(Blocks().front()->GetName(), (level + 1) % 2 == 1 ? "Level A Block" : "Level B Block");
        EXPECT_EQ(navigation->GetCurrentNode(), UI::kMenuNode);
        EXPECT_TRUE(ShowingNames().empty());
        // Back to the run screen, so that the next case has to reach the menu again by itself.
        navigation->GoToNode("Running UI");
    }
}

TEST_F(GameWinPopupTest, DoubleClaimReportsTheTapEvenWithoutAdvertising) {
    GameData::SetLevel(5);
    GameData::SetCount(9);
    GameData::SetPoint(40);
    Monetize::AdManager::IsInitialized = false;
    GameWinPopup* win = OpenVictory(150);
    ASSERT_NE(win, nullptr);
    win->DoubleClaim();
    StepSeconds(1);
    EXPECT_EQ(rvRequests, 0);
    EXPECT_EQ(ValuesOf("Rv Button"), std::vector<std::string>{"level : 5 count : 9 type : double claim"});
    EXPECT_EQ(ShowingNames(), std::vector<std::string>{PopupManager::kVictoryPopup});
    EXPECT_EQ(GameData::Point(), 40);

    win->NextLevel();  // the plain reward is still there for the taking
    StepSeconds(1.5);
    // 40 + 150: the failed double claim neither used up the reward nor doubled it.
    EXPECT_EQ(GameData::Point(), 190);
    EXPECT_EQ(GameData::Level(), 6);
}

TEST_F(GameWinPopupTest, WithoutTheDarkOverlayNextLevelStillMovesOn) {
    // An empty prefab under the overlay's name replaces the fixture's template, so the overlay
    // cannot open.
    Popups().Register(PopupManager::kDarkPopup, engine::Prefab());
    GameData::SetPoint(0);
    GameWinPopup* win = OpenVictory(150);
    ASSERT_NE(win, nullptr);
    win->NextLevel();
    // The margin of 0.05 s is short: without the overlay the level must change as soon as the
    // count ends.
    StepSeconds(GameWinPopup::kCountUpSeconds + 0.05f);  // the coins count into the balance first
    EXPECT_EQ(GameData::Level(), 2);
    EXPECT_EQ(GameData::Point(), 150);
    EXPECT_EQ(navigation->GetCurrentNode(), UI::kMenuNode);
    StepSeconds(1);
    EXPECT_TRUE(ShowingNames().empty());
    ASSERT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(Blocks().front()->GetName(), "Level B Block");
}

TEST_F(GameWinPopupTest, AVictoryAtTheIntLimitsHoldsThereAndSavesLevelAndCoinsTogether) {
    Popups().Register(PopupManager::kDarkPopup, engine::Prefab());
    // GameData is given the same store the listeners below watch, so its writes can be followed.
    GameData::Load(world.GetStore());
    GameData::SetLevel(2147483647);
    GameData::SetPoint(2147483600);
    std::vector<std::string> written;
    std::vector<std::vector<std::string>> commits;
    world.GetStore().SetWriteListener(
        [&](const std::string& key, const engine::PreferenceValue&) { written.push_back(key); });
    // Each commit takes the keys written since the previous one and leaves the list empty, so
    // every entry in `commits` is one group saved together.
    world.GetStore().SetCommitListener([&](size_t) { commits.push_back(std::exchange(written, {})); });
    // 2147483600 + 84 is 37 above the largest int, so the sum has to be held at the limit.
    GameWinPopup* win = OpenVictory(84);
    ASSERT_NE(win, nullptr);
    // Drops whatever opening the popup saved, leaving only the commits caused by NextLevel.
    commits.clear();
    win->NextLevel();
    StepSeconds(GameWinPopup::kCountUpSeconds + 0.05f);
    EXPECT_EQ(GameData::Level(), 2147483647);
    EXPECT_EQ(GameData::Point(), 2147483647) << "the balance stops at the limit instead of wrapping negative";
    // One commit with both keys: separate commits could leave a saved level without its coins, or
    // coins without the level.
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0], (std::vector<std::string>{"Level", "Point"}));
    // The listeners refer to this test's local lists, so they are removed before those go out of
    // scope.
    world.GetStore().SetWriteListener({});
    world.GetStore().SetCommitListener({});
    GameData::ResetForTests();
}

TEST_F(GameWinPopupTest, WithNoAdToShowTheDoubleClaimSaysSoForAMoment) {
    struct Case {
        const char* name;
        std::function<void()> withoutAd;
    };
    // Three different points of failure must look alike to the player. The last slot does exist,
    // but answers through its second continuation instead of giving a reward.
    const Case cases[] = {
        {"advertising not initialised", [] { Monetize::AdManager::IsInitialized = false; }},
        {"no rewarded slot", [] { Monetize::AdManager::ShowRvAction = nullptr; }},
        {"the slot has nothing ready",
         [] {
             Monetize::AdManager::ShowRvAction = [](Monetize::AdManager::Continuation, Monetize::AdManager::Continuation notReady) {
                 if (notReady) notReady();
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.withoutAd();
        GameWinPopup* win = OpenVictory(150);
        ASSERT_NE(win, nullptr);
        ASSERT_NE(win->noAdNotice.Get(), nullptr);
        EXPECT_FALSE(win->noAdNotice->IsActiveSelf());
        win->DoubleClaim();
        EXPECT_TRUE(win->noAdNotice->IsActiveSelf()) << "the tap is answered";
        StepSeconds(UI::kNoAdNoticeSeconds + 0.1f);
        EXPECT_FALSE(win->noAdNotice->IsActiveSelf()) << "only for a moment";
        EXPECT_EQ(ShowingNames(), std::vector<std::string>{PopupManager::kVictoryPopup}) << "the popup stays for the plain reward";
        // Closes this popup by taking the plain reward, so the next case opens a new one whose
        // notice is hidden.
        win->NextLevel();
        StepSeconds(2);
        // Only the first case may fail for this reason; left off, it would keep the other two from
        // reaching the slot they test.
        Monetize::AdManager::IsInitialized = true;
    }
}

TEST_F(GameWinPopupTest, TapsOnTheDoubleClaimWhileItsAdShowsCountOnce) {
    bool adOnScreen = false;
    // Reports the test's own flag, which the slot below raises as soon as an ad is requested.
    Monetize::AdManager::IsRvShowingFunc = [&] { return adOnScreen; };
    Monetize::AdManager::ShowRvAction = [&](Monetize::AdManager::Continuation reward, Monetize::AdManager::Continuation) {
        ++rvRequests;
        rewards.push_back(std::move(reward));
        adOnScreen = true;
    };
    GameData::SetPoint(0);
    GameWinPopup* win = OpenVictory(150);
    ASSERT_NE(win, nullptr);
    // No frame passes between the four taps, so the popup must notice the ad right after the first
    // request and not at the next update.
    for (int i = 0; i < 4; ++i) win->DoubleClaim();
    EXPECT_EQ(rvRequests, 1);
    EXPECT_EQ(ValuesOf("Rv Button").size(), 1u);
    EXPECT_FALSE(win->noAdNotice->IsActiveSelf()) << "an ad on screen is not a missing ad";

    adOnScreen = false;  // closed before its reward: the next tap asks again
    win->DoubleClaim();
    EXPECT_EQ(rvRequests, 2);
    // Runs the newest continuation, the one from the second request; the first ad's never runs.
    GrantReward();
    StepSeconds(2);
    // Twice 150 once, although two ads were requested.
    EXPECT_EQ(GameData::Point(), 300);
}

}  // namespace
