/*
 * Checks the doors that change the crowd's size: the arithmetic, the label text, the choice
 * between two linked doors and what follows from the new size. The first tests call the
 * calculation and label functions directly, without a world. The others build a crowd, a life
 * indicator and a popup manager, then report a crowd member entering a door. The change of size
 * takes frames to settle, so they step the world before reading the count. A gain shows a tip, an
 * emptied crowd leads to defeat, and a negative result is refused.
 */
#include "game/track/DecisionDoor.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "engine/ui/Graphics.h"
#include "engine/ui/Popup.h"
#include "game/ui/PopupManager.h"
#include "game/ui/RunningUi.h"
#include "game/util/Extensions.h"
#include "tests/game/level/RunWorldFixture.h"

namespace {

using Core::Detect::DecisionDoor;
using Operate = DecisionDoor::Operate;

struct CalcCase {
    Operate operate;
    int32_t num;
    int32_t crowdNum;
    int32_t expected;
};

TEST(DecisionDoorCalcFinalNum, FollowsTheOperationTable) {
    // For Subtract, the limit is applied to the result: 450 - 10 is 440 and becomes 400, and 398 +
    // 5 is 403 and becomes 400. The product 100000 * 100000 is 10000000000, which leaves
    // 1410065408 after taking away 2^32 twice.
    const CalcCase cases[] = {
        {Operate::Add, 2, 10, 12},
        {Operate::Subtract, 2, 10, 8},
        {Operate::Multiply, 2, 10, 20},
        {Operate::Divide, 2, 5, 2},
        {Operate::Divide, 2, 1, 0},
        {Operate::Divide, 0, 7, 0},    // a divisor of 0 gives 0, not a crash
        {Operate::Divide, -2, 7, -3},  // truncated towards zero
        {Operate::Subtract, 5, 3, 0},  // limited to 0 at the least
        {Operate::Subtract, 10, 450, 400},  // and to 400 at the most, even from above 400
        {Operate::Subtract, -5, 398, 400},
        {Operate::Add, -15, 10, -5},   // only Subtract is limited
        {Operate::Multiply, 3, 500, 1500},
        // 32-bit signed arithmetic wraps.
        {Operate::Add, 1, INT32_MAX, INT32_MIN},
        {Operate::Multiply, 100000, 100000, 1410065408},
        {Operate::Subtract, INT32_MIN, 0, 0},  // 0 - INT32_MIN wraps to INT32_MIN, then the limit
    };
    // A door outside any world is enough, since the calculation needs only its operation and the
    // two arguments.
    DecisionDoor door;
    for (const CalcCase& c : cases) {
        // The number is passed in rather than drawn from the door's range, which keeps the table
        // free of chance.
        door.operate = c.operate;
        EXPECT_EQ(door.CalcFinalNum(c.num, c.crowdNum), c.expected)
            << "operate " << static_cast<int>(c.operate) << ", num " << c.num << ", crowd " << c.crowdNum;
    }
}

TEST(DecisionDoorLabel, IsSpelledFromTheOperationAndTheNumber) {
    struct Case {
        Operate operate;
        std::pair<int, int> range;
        const char* label;
    };
    // A range with equal ends is spelled as one number; different ends are joined by two dots.
    const Case cases[] = {
        {Operate::Add, {10, 10}, "+10"},        {Operate::Subtract, {5, 5}, "-5"},
        {Operate::Multiply, {2, 2}, "x2"},      {Operate::Divide, {3, 3}, "\u00f73"},
        {Operate::Add, {5, 15}, "+5..15"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecisionDoor::LabelFor(c.operate, c.range), c.label);
        // Whatever LabelFor produces must also be accepted by LabelMatches, so a generated label
        // never counts as a mismatch.
        EXPECT_TRUE(DecisionDoor::LabelMatches(c.label, c.operate, c.range)) << c.label;
    }
    // The other ways a person writes the signs are accepted; another operation or number is not.
    EXPECT_TRUE(DecisionDoor::LabelMatches("\u00d72", Operate::Multiply, {2, 2}));
    EXPECT_TRUE(DecisionDoor::LabelMatches("X2", Operate::Multiply, {2, 2}));
    EXPECT_TRUE(DecisionDoor::LabelMatches("/2", Operate::Divide, {2, 2}));
    EXPECT_TRUE(DecisionDoor::LabelMatches("\u22125", Operate::Subtract, {5, 5}));
    // These fail for one reason each: wrong sign, wrong number, wrong sign again, and a single
    // number where the range is 5 to 15.
    EXPECT_FALSE(DecisionDoor::LabelMatches("+2", Operate::Multiply, {2, 2}));
    EXPECT_FALSE(DecisionDoor::LabelMatches("x3", Operate::Multiply, {2, 2}));
    EXPECT_FALSE(DecisionDoor::LabelMatches("-5", Operate::Divide, {5, 5}));
    EXPECT_FALSE(DecisionDoor::LabelMatches("+10", Operate::Add, {5, 15}));
}

// Adds what a door reaches beyond the crowd itself: the indicator for tips, and the popup manager
// with a defeat popup registered.
class DecisionDoorTest : public run_test::RunWorld {
protected:
    Core::Crowd* crowd = nullptr;
    UI::Indicator::PlayerLifeIndicator* indicator = nullptr;

    void SetUp() override {
        crowd = MakeCrowd();
        engine::GameObject* ui = world.CreateGameObject("Life Indicator");
        indicator = ui->AddComponent<UI::Indicator::PlayerLifeIndicator>();
        // The tip template is inactive and has a text child, which is where TipTexts() later finds
        // the spelled gain.
        indicator->tip = MakeTemplate("Tip", [](engine::GameObject& tip) {
            tip.SetActive(false);
            tip.GetWorld().CreateGameObject("Label", &tip.transform())->AddComponent<engine::ui::Text>();
        });
        crowd->lifeIndicator = indicator;
        world.CreateGameObject("Popups")->AddComponent<UI::PopupManager>();
        // The defeat popup can be an empty object, because the tests look only at its name and at
        // when it shows.
        world.GetSubsystem<engine::ui::PopupService>().Register(
            UI::PopupManager::kDefeatPopup, MakeTemplate("Defeat", [](engine::GameObject&) {}));
        Step();
    }

    // The door starts unlinked; tests of pairs set linkedDoor themselves. The x position matters
    // because it decides which door of a pair is the left one.
    DecisionDoor* MakeDoor(const std::string& name, float x, Operate operate, std::pair<int, int> range) {
        engine::GameObject* o = world.CreateGameObject(name);
        o->transform().SetPosition({x, 0, 20});
        auto* door = o->AddComponent<DecisionDoor>();
        door->operate = operate;
        door->numRange = range;
        return door;
    }

    // Takes the front of the list, so the crowd must not be empty.
    engine::GameObject& AnyMember() { return *crowd->members.front().Get(); }

    std::vector<std::string> TipTexts() const {
        std::vector<std::string> out;
        for (engine::Transform* t : indicator->transform().Children()) {
            // A tip waiting to be destroyed can still be in the child list and must not be
            // counted.
            if (t->gameObject().IsDestroyRequested()) continue;
            if (auto* label = t->gameObject().GetComponentInChildren<engine::ui::Text>(true)) out.push_back(label->text);
        }
        return out;
    }
};

// Touching a door only starts the decision. The side of the crowd's centre picks the door that
// acts, so a member straying into the far door can't trigger the wrong operation.
TEST_F(DecisionDoorTest, OnlyTheDoorOnTheCrowdsSideOfAPairActs) {
    struct Case {
        float centerX;
        bool touchLeftDoor;
        bool expectLeftActs;
    };
    // The doors stand at -2.5 and 2.5, so the dividing line is at 0. Each half is tried with both
    // doors, and the centre exactly on the line is tried once.
    const Case cases[] = {
        {-1.0f, false, true},  // touches the right-hand door from the left half
        {-1.0f, true, true},
        {1.0f, true, false},   // touches the left-hand door from the right half
        {1.0f, false, false},
        {0.0f, false, true},   // exactly at MidX counts as left
    };
    for (const Case& c : cases) {
        DecisionDoor* left = MakeDoor("Left Door", -2.5f, Operate::Add, {3, 3});
        DecisionDoor* right = MakeDoor("Right Door", 2.5f, Operate::Multiply, {2, 2});
        left->linkedDoor = right;
        right->linkedDoor = left;
        SetCrowdSize(*crowd, 10);
        // Only the centre is moved; the members' own positions play no part in the expected
        // outcome.
        crowd->playerCenter->transform().SetPosition({c.centerX, 0, 0});

        (c.touchLeftDoor ? left : right)->OnObjectEntered(AnyMember());
        // The two operations give different sizes, 10 + 3 = 13 and 10 * 2 = 20, so the size alone
        // tells which door acted.
        WaitForCrowdSize(*crowd, c.expectLeftActs ? 13 : 20);

        DecisionDoor* acting = c.expectLeftActs ? left : right;
        DecisionDoor* inert = c.expectLeftActs ? right : left;
        EXPECT_FALSE(acting->gameObject().IsActiveSelf()) << "centre x " << c.centerX;
        EXPECT_TRUE(inert->gameObject().IsActiveSelf()) << "centre x " << c.centerX;
        // Both are marked, including the door that did nothing, or the crowd could use the pair
        // twice.
        EXPECT_TRUE(left->isTriggered && right->isTriggered);

        // The pair is spent: later entries into either door change nothing.
        inert->OnObjectEntered(AnyMember());
        acting->OnObjectEntered(AnyMember());
        Step(3);
        EXPECT_EQ(crowd->MemberCount(), c.expectLeftActs ? 13 : 20);

        // The next case makes a new pair at the same places, so the used one has to go first.
        world.Destroy(&left->gameObject());
        world.Destroy(&right->gameObject());
        Step();
    }
}

TEST_F(DecisionDoorTest, DoorsAtTheSameXTreatThePartnerAsLeft) {
    // The crowd is at -3, left of both doors. The partner counts as the left door and acts, giving
    // 5 + 4 = 9; the touched door would have given 6.
    DecisionDoor* touched = MakeDoor("Touched", 0.0f, Operate::Add, {1, 1});
    DecisionDoor* partner = MakeDoor("Partner", 0.0f, Operate::Add, {4, 4});
    // The link is set in one direction only, which is enough for the touched door to hand the
    // action to its partner.
    touched->linkedDoor = partner;
    SetCrowdSize(*crowd, 5);
    crowd->playerCenter->transform().SetPosition({-3, 0, 0});

    touched->OnObjectEntered(AnyMember());
    WaitForCrowdSize(*crowd, 9);
    EXPECT_FALSE(partner->gameObject().IsActiveSelf());
    EXPECT_TRUE(touched->gameObject().IsActiveSelf());
}

TEST_F(DecisionDoorTest, AGainShowsAPlusTipAndALossShowsNone) {
    // A door without a partner acts whichever side the crowd is on.
    DecisionDoor* single = MakeDoor("Single", 3.0f, Operate::Multiply, {2, 2});
    SetCrowdSize(*crowd, 10);
    single->OnObjectEntered(AnyMember());
    WaitForCrowdSize(*crowd, 20);
    EXPECT_FALSE(single->gameObject().IsActiveSelf());
    // The tip shows the gain and not the operation: doubling 10 adds 10.
    EXPECT_EQ(TipTexts(), std::vector<std::string>{"+ 10"});

    DecisionDoor* minus = MakeDoor("Minus", 0.0f, Operate::Subtract, {5, 5});
    minus->OnObjectEntered(AnyMember());
    WaitForCrowdSize(*crowd, 15);
    // The count is still one, left from the gain above, so the loss from 20 to 15 added no tip.
    EXPECT_EQ(TipTexts().size(), 1u);
    EXPECT_FALSE(GameManager::IsGameOver);
}

TEST_F(DecisionDoorTest, EmptyingTheCrowdRequestsDefeatAfterOneSecond) {
    struct Case {
        Operate operate;
        int num;
        int crowdSize;
    };
    // Two ways to reach zero: 1 / 2 is cut to 0, and 3 - 5 is -2, which the limit raises to 0.
    for (Case c : {Case{Operate::Divide, 2, 1}, Case{Operate::Subtract, 5, 3}}) {
        // The flag is static and still set from the previous case.
        GameManager::IsGameOver = false;
        SetCrowdSize(*crowd, c.crowdSize);
        MakeDoor("Door", 0.0f, c.operate, {c.num, c.num})->OnObjectEntered(AnyMember());
        WaitForCrowdSize(*crowd, 0);
        EXPECT_TRUE(GameManager::IsGameOver);

        auto& popups = world.GetSubsystem<engine::ui::PopupService>();
        // Checking at 0.9 s and again at 1.1 s brackets the delay of one second without depending
        // on the exact frame.
        StepSeconds(0.9);
        EXPECT_TRUE(popups.GetShowingPopups().empty());
        StepSeconds(0.2);
        ASSERT_EQ(popups.GetShowingPopups().size(), 1u);
        EXPECT_EQ(popups.GetShowingPopups()[0]->GetPopupName(), UI::PopupManager::kDefeatPopup);
        // The popup must be gone before the next case, whose first check expects none to be
        // showing.
        popups.GetShowingPopups()[0]->Hide(false);
        Step();
    }
}

TEST_F(DecisionDoorTest, AResultBelowZeroLeavesTheCrowdAsItWas) {
    SetCrowdSize(*crowd, 10);
    DecisionDoor* door = MakeDoor("Bad", 0.0f, Operate::Add, {-15, -15});
    // Add has no lower limit, so 10 - 15 asks for a crowd of -5. The error reaches the caller, and
    // no member has been removed by then.
    EXPECT_THROW(door->OnObjectEntered(AnyMember()), Misc::ListNotEnoughError);
    Step(3);
    EXPECT_EQ(crowd->MemberCount(), 10);
    EXPECT_FALSE(door->gameObject().IsActiveSelf());  // hidden before the request failed
}

TEST_F(DecisionDoorTest, TheNumberIsDrawnUniformlyFromBothEndsOfTheRange) {
    DecisionDoor* door = MakeDoor("Door", 0.0f, Operate::Add, {1, 3});
    std::map<int, int> seen;
    const int draws = 300;
    // Calling OperateCrowd() directly lets one door act 300 times. The crowd keeps growing, so
    // each draw is read as the difference from the size just before it.
    for (int i = 0; i < draws; ++i) {
        int before = crowd->MemberCount();
        door->OperateCrowd();
        Step(4);
        ++seen[crowd->MemberCount() - before];
    }
    // Exactly three different gains means that both ends occur and nothing outside the range does.
    ASSERT_EQ(seen.size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        // Each number is expected about 100 times with a standard deviation near 8, so the
        // accepted band of 66 to 134 is wide enough that chance rarely fails the test.
        EXPECT_GT(seen[n], draws / 3 - 35) << n;
        EXPECT_LT(seen[n], draws / 3 + 35) << n;
    }
}

}  // namespace
