/*
 * Checks what the defeat popup shows and what its two ways out, a revive paid by an ad and a
 * retry, do to the run. LoseTheRun puts the world in the state after a death and returns the
 * popup, or null if it is not showing. The tests then call the popup's methods as button taps and
 * use the fixture's GrantReward to decide when the ad pays. Crowd size, crowd state, the game-over
 * flag and the track's blocks tell which way out took effect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/opponents/Boss.h"
#include "tests/game/ui/EndPopupFixture.h"

namespace {

using UI::GameLosePopup;
using UI::PopupManager;

/// A boss that only counts how often the fight is resumed.
class CountingBoss : public Core::Boss::Boss {
public:
    int reattacks = 0;
    // The base version is not called, so no real fight starts and the count is the only effect.
    void ReAttack() override { ++reattacks; }
};

class GameLosePopupTest : public end_popup_test::EndPopupWorld {
protected:
    /// The crowd has just been emptied and the defeat popup is up.
    GameLosePopup* LoseTheRun(Core::CrowdState stateAtDeath) {
        SetCrowdSize(*crowd, 0);
        // Written after the crowd is emptied, so the requested state holds whatever the emptying
        // did to it.
        crowd->crowdState = stateAtDeath;
        // Set by hand because the popup is opened directly, not through the delayed call that ends
        // a run.
        GameManager::IsGameOver = true;
        manager->OpenLosePopup();
        Step();
        return Showing<GameLosePopup>(PopupManager::kDefeatPopup);
    }
};

TEST_F(GameLosePopupTest, ShowingThePopupFillsItAndReportsTheDefeat) {
    GameData::SetLevel(7);
    GameData::SetCount(12);
    GameData::SetPoint(2500);
    GameLosePopup* lose = LoseTheRun(Core::CrowdState::Running);
    ASSERT_NE(lose, nullptr);
    EXPECT_EQ(lose->coinText->GetText(), "2,500");
    EXPECT_EQ(lose->levelText->GetText(), "Level 7");
    EXPECT_EQ(lose->rewardText->GetText(), "+0");
    // Comparing the whole list also proves that the defeat was reported exactly once.
    EXPECT_EQ(ValuesOf("Fight Lose"), std::vector<std::string>{"level : 7 count : 12"});
}

TEST_F(GameLosePopupTest, AReviveResumesTheRunOrTheBossFight) {
    enum class Trigger { None, NotHit, Hit };
    struct Case {
        const char* name;
        Trigger trigger;
        Core::CrowdState stateAtDeath;
        Core::CrowdState stateAfter;
        int reattacks;
    };
    // The boss trigger decides, not merely the state at death: with the trigger not hit, a crowd
    // that died in Ready comes back Running and the boss is left alone. Once it is hit, the crowd
    // returns to Fighting and the boss attacks again, once.
    const Case cases[] = {
        {"no boss on the level", Trigger::None, Core::CrowdState::Running, Core::CrowdState::Running, 0},
        {"boss ahead, not reached", Trigger::NotHit, Core::CrowdState::Ready, Core::CrowdState::Running, 0},
        {"during the boss fight", Trigger::Hit, Core::CrowdState::Fighting, Core::CrowdState::Fighting, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GrantReward takes the last entry, so one left from an earlier case must not be mistaken
        // for this revive's.
        rewards.clear();
        events.Clear();
        CountingBoss* boss = nullptr;
        engine::GameObject* triggerObject = nullptr;
        if (c.trigger != Trigger::None) {
            boss = world.CreateGameObject("Boss")->AddComponent<CountingBoss>();
            triggerObject = world.CreateGameObject("Boss Trigger");
            auto* trigger = triggerObject->AddComponent<Core::Detect::BossTrigger>();
            trigger->attachedBoss = boss;
            // Stands in for the crowd having walked into the boss's trigger.
            trigger->isTriggered = c.trigger == Trigger::Hit;
        }
        GameLosePopup* lose = LoseTheRun(c.stateAtDeath);
        ASSERT_NE(lose, nullptr);

        lose->Revive();
        EXPECT_EQ(ValuesOf("Rv Button").size(), 1u);
        EXPECT_TRUE(GameManager::IsGameOver);  // nothing happens before the reward
        GrantReward();
        GrantReward();  // reported twice: one revive only
        WaitForCrowdSize(*crowd, 100);
        // Ten more frames after reaching 100 give a second revive time to push the count past it.
        Step(10);

        EXPECT_EQ(crowd->MemberCount(), 100);
        EXPECT_TRUE(crowd->IsTransparentMode());
        EXPECT_EQ(crowd->crowdState, c.stateAfter);
        EXPECT_FALSE(GameManager::IsGameOver);
        if (boss) {
            EXPECT_EQ(boss->reattacks, c.reattacks);
        }
        EXPECT_TRUE(ShowingNames().empty());

        // Boss and trigger go before the next case, which must find only its own.
        if (boss) world.Destroy(&boss->gameObject());
        if (triggerObject) world.Destroy(triggerObject);
        // Without this wait the next case could pass its transparency check on what is left of
        // this revive.
        StepSeconds(4);  // the transparent mode ends
    }
}

TEST_F(GameLosePopupTest, ReviveWithoutAdvertisingOnlyReportsTheTap) {
    GameData::SetLevel(2);
    GameData::SetCount(3);
    Monetize::AdManager::IsInitialized = false;
    GameLosePopup* lose = LoseTheRun(Core::CrowdState::Running);
    ASSERT_NE(lose, nullptr);
    lose->Revive();
    StepSeconds(1);
    EXPECT_EQ(rvRequests, 0);
    // The tap is reported although no ad is requested, and its type tells it from the victory
    // popup's "double claim".
    EXPECT_EQ(ValuesOf("Rv Button"), std::vector<std::string>{"level : 2 count : 3 type : revive"});
    EXPECT_EQ(ShowingNames(), std::vector<std::string>{PopupManager::kDefeatPopup});
    EXPECT_TRUE(GameManager::IsGameOver);
    EXPECT_EQ(crowd->MemberCount(), 0);
}

TEST_F(GameLosePopupTest, TryAgainRebuildsTheSameLevelOnceAndALateRewardRevivesNothing) {
    GameData::SetLevel(2);
    GameData::SetPoint(700);
    // Puts level 2's block on the track, so the retry has an old block to replace.
    levels->RebuildLevel();
    StepSeconds(1);
    ASSERT_EQ(Blocks().size(), 1u);
    // A Ref and not a raw pointer, because the rebuild destroys the block and the test then asks
    // whether it is gone.
    engine::Ref<engine::GameObject> oldBlock = Blocks().front();
    EXPECT_EQ(oldBlock->GetName(), "Level B Block");

    GameLosePopup* lose = LoseTheRun(Core::CrowdState::Running);
    ASSERT_NE(lose, nullptr);
    lose->Revive();  // the ad is still up when the player gives up
    lose->TryAgain();
    // A second tap must not start another rebuild or move the level on.
    lose->TryAgain();
    Step();
    // The reward arrives after the retry has been chosen. If it still revived, the crowd would
    // hold 100 members and be transparent instead of having its starting size.
    GrantReward();
    StepSeconds(1.5);

    EXPECT_EQ(GameData::Level(), 2);
    EXPECT_EQ(GameData::Point(), 700);
    ASSERT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(oldBlock.Get(), nullptr);  // rebuilt, not kept
    EXPECT_EQ(Blocks().front()->GetName(), "Level B Block");
    EXPECT_EQ(navigation->GetCurrentNode(), UI::kMenuNode);
    EXPECT_TRUE(ShowingNames().empty());
    EXPECT_TRUE(GameManager::IsGameOver);  // the next run start clears it
    EXPECT_EQ(crowd->MemberCount(), GameData::StartCells());
    EXPECT_FALSE(crowd->IsTransparentMode());
}

}  // namespace
