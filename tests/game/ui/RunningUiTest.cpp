/*
 * Checks the run screen's labels and bars, and the life count that follows the crowd. The first
 * fixture builds the screen by hand while it is inactive, assigns the HUD's fields and then
 * activates it, because becoming active is what fills it. Most tests then call the HUD directly
 * and read labels, colours and bar targets; the distance test moves the crowd and steps the world
 * instead. The second fixture ties an indicator to a crowd and times its moves and tips, reading
 * just before and just after each expected end.
 */
#include "game/ui/RunningUi.h"

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/RectTransform.h"
#include "game/level/LevelManager.h"
#include "tests/game/level/RunWorldFixture.h"

namespace {

using UI::RunningUi;
using UI::Indicator::PlayerLifeIndicator;

// Three colours with no channel in common, so an exact comparison shows which stage was applied.
const engine::Color kStage1{1, 0, 0, 1};
const engine::Color kStage2{0, 1, 0, 1};
const engine::Color kStage3{0, 0, 1, 1};

class RunningUiTest : public run_test::RunWorld {
protected:
    RunningUi* hud = nullptr;
    engine::ui::Text* levelLabel = nullptr;
    engine::ui::Text* balanceLabel = nullptr;
    engine::ui::Text* rateLabel = nullptr;
    engine::ui::Image* fill = nullptr;
    engine::ui::ProgressBar* distance = nullptr;
    engine::ui::ProgressBar* multiplier = nullptr;
    engine::Animator* rateAnimator = nullptr;

    engine::GameObject* Element(engine::GameObject* parent, const std::string& name) {
        engine::GameObject* o = world.CreateGameObject(name, parent ? &parent->transform() : nullptr);
        o->AddComponent<engine::ui::RectTransform>();
        return o;
    }

    void SetUp() override {
        GameData::SetLevel(7);
        GameData::SetPoint(1234567);
        engine::GameObject* screen = Element(nullptr, "Run HUD");
        // Kept inactive until the fields are assigned; filling the screen earlier would find its
        // labels unset.
        screen->SetActive(false);
        levelLabel = Element(screen, "Level")->AddComponent<engine::ui::Text>();
        balanceLabel = Element(screen, "Balance")->AddComponent<engine::ui::Text>();
        distance = Element(screen, "Distance")->AddComponent<engine::ui::ProgressBar>();
        engine::GameObject* bar = Element(screen, "Multiplier");
        multiplier = bar->AddComponent<engine::ui::ProgressBar>();
        fill = Element(bar, "Fill")->AddComponent<engine::ui::Image>();
        multiplier->fill = fill;
        engine::GameObject* rate = Element(bar, "Rate");
        rateLabel = rate->AddComponent<engine::ui::Text>();
        rateAnimator = rate->AddComponent<engine::Animator>();
        // The smallest controller that does the job: one bool parameter, so the HUD's flag can be
        // set and read back, and one state to be in.
        engine::AnimatorControllerDef def;
        def.parameters.push_back({RunningUi::kIncreasingParameter, engine::AnimatorParameterType::Bool, 0});
        def.states.push_back({"Idle"});
        std::string error;
        rateAnimator->SetController(engine::AnimatorControllerDef::Build(def, error));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // broken animator.
        ASSERT_TRUE(error.empty()) << error;

        hud = screen->AddComponent<RunningUi>();
        hud->levelText = levelLabel;
        hud->balanceText = balanceLabel;
        hud->progressor = distance;
        hud->normalBossProgressor = multiplier;
        hud->rateText = rateLabel;
        hud->fillImage = fill;
        hud->rateTextAnimator = rateAnimator;
        hud->colorConfig = {kStage1, kStage2, kStage3};
        // Starts away from zero, so finding 0 later proves that showing the screen resets the bar.
        distance->SetValue(0.6f, false);
        screen->SetActive(true);  // showing the screen fills it
        Step();
    }
};

TEST_F(RunningUiTest, ShowingTheScreenFillsItForANewRun) {
    EXPECT_EQ(levelLabel->text, "7");
    // Seven digits would not fit the balance label: it abbreviates.
    EXPECT_EQ(balanceLabel->text, "1.2M");
    EXPECT_EQ(distance->GetValue(), 0.0f);
    EXPECT_FALSE(multiplier->gameObject().IsActiveSelf());
}

TEST_F(RunningUiTest, NumbersWithDigitGroups) {
    const std::pair<long long, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {25000, "25,000"}, {1234567, "1,234,567"}, {-4500, "-4,500"}};
    for (auto [value, text] : cases) EXPECT_EQ(RunningUi::FormatN0(value), text);
}

TEST_F(RunningUiTest, BalancesAbbreviateFromSevenDigitsRoundingDown) {
    // Values below a million keep all their digits. Above that one decimal is cut, not rounded,
    // and a zero decimal is dropped: 1299999 gives 1.2M, 999999999 gives 999.9M and not 1B, and
    // 25000000 gives 25M.
    const std::pair<long long, const char*> cases[] = {
        {0, "0"},          {999999, "999,999"}, {1000000, "1M"},      {1234567, "1.2M"},
        {1299999, "1.2M"}, {25000000, "25M"},   {999999999, "999.9M"}, {3000000000LL, "3B"},
        {-2500000, "-2.5M"}};
    for (auto [value, text] : cases) EXPECT_EQ(RunningUi::FormatBalance(value), text) << value;
}

TEST_F(RunningUiTest, ShowingTheMultiplierBarStartsAtStageOne) {
    // Label and fill are left as a finished run could leave them, so the reset to x1.0 and the
    // first colour is really seen.
    rateLabel->text = "x3.0";
    fill->color = kStage3;
    hud->ShowNormalBossProgressor();
    EXPECT_TRUE(multiplier->gameObject().IsActiveSelf());
    EXPECT_EQ(rateLabel->text, "x1.0");
    EXPECT_EQ(rateLabel->color, kStage1);
    EXPECT_EQ(fill->color, kStage1);
}

TEST_F(RunningUiTest, CellsInTheTunnelFillStagesOfTwentyEachInItsColour) {
    struct Case {
        int cells;
        engine::Color color;
        float fill;
        float rate;
        const char* label;
    };
    // The rate is 1 + cells / 20, and the label rounds it to one decimal: 75 cells give 4.75,
    // shown as x4.8. The colour moves on every 20 cells and stays at the third stage from 40. The
    // fill is the part of the current twenty, but an exact multiple counts as full and not empty:
    // 20 cells give 1.0 already in the second colour, and 21 give 0.05.
    const Case cases[] = {
        {10, kStage1, 0.5f, 1.5f, "x1.5"},  {19, kStage1, 0.95f, 1.95f, "x2.0"},
        {20, kStage2, 1.0f, 2.0f, "x2.0"},  {21, kStage2, 0.05f, 2.05f, "x2.0"},
        {30, kStage2, 0.5f, 2.5f, "x2.5"},  {40, kStage3, 1.0f, 3.0f, "x3.0"},
        {60, kStage3, 1.0f, 4.0f, "x4.0"},  {75, kStage3, 0.75f, 4.75f, "x4.8"},
    };
    hud->ShowNormalBossProgressor();
    for (const Case& c : cases) {
        hud->UpdateNormalBossProgress(c.cells);
        EXPECT_EQ(fill->color, c.color) << c.cells;
        EXPECT_EQ(rateLabel->color, c.color) << c.cells;
        // The bar is still moving and no frame is stepped, so the target is compared and not the
        // value on show.
        EXPECT_NEAR(multiplier->GetTargetValue(), c.fill, 1e-6) << c.cells;
        EXPECT_TRUE(multiplier->IsAnimating()) << c.cells;
        EXPECT_FLOAT_EQ(hud->GetNormalStageRate(c.cells), c.rate) << c.cells;
        EXPECT_EQ(rateLabel->text, c.label) << c.cells;
        EXPECT_TRUE(rateAnimator->GetBool(RunningUi::kIncreasingParameter)) << c.cells;
    }
    // Each update switches the flag on; this call is what switches it off.
    hud->StopRateTextAnim();
    EXPECT_FALSE(rateAnimator->GetBool(RunningUi::kIncreasingParameter));
}

TEST_F(RunningUiTest, TheDistanceBarFollowsTheCrowdTowardsTheFinalBlock) {
    Core::Crowd* crowd = MakeCrowd();
    engine::GameObject* levels = world.CreateGameObject("Level Manager");
    levels->SetActive(false);
    auto* manager = levels->AddComponent<Core::LevelManager>();
    levels->SetActive(true);
    // The end of the track lies at z 40, so the bar is z / 40 held between 0 and 1: 10 gives 0.25,
    // 55 gives 1 and -3 gives 0.
    manager->lastBlockEndPos = {0, 0, 40};
    const std::pair<float, float> cases[] = {{0, 0}, {10, 0.25f}, {30, 0.75f}, {40, 1}, {55, 1}, {-3, 0}};
    for (auto [z, expected] : cases) {
        // Only the crowd's centre is moved; the test hands the HUD neither the crowd nor the level
        // manager.
        crowd->playerCenter->transform().SetPosition({0, 0, z});
        Step();
        EXPECT_FLOAT_EQ(distance->GetValue(), expected) << "z " << z;
    }
}

// An indicator resting at y 120, linked to a crowd so that its count follows the members.
class LifeIndicatorTest : public run_test::RunWorld {
protected:
    Core::Crowd* crowd = nullptr;
    PlayerLifeIndicator* indicator = nullptr;
    engine::ui::RectTransform* rect = nullptr;
    engine::GameObject* label = nullptr;
    engine::ui::Text* count = nullptr;

    void SetUp() override {
        crowd = MakeCrowd();
        engine::GameObject* o = world.CreateGameObject("Life Indicator");
        rect = o->AddComponent<engine::ui::RectTransform>();
        // Placed before the indicator is added, because the indicator takes its origin from this
        // position once.
        rect->anchoredPosition = {0, 120};
        indicator = o->AddComponent<PlayerLifeIndicator>();
        label = world.CreateGameObject("Count", &o->transform());
        count = label->AddComponent<engine::ui::Text>();
        indicator->lifeIndicator = label;
        indicator->lifeText = count;
        indicator->tip = MakeTemplate("Tip", [](engine::GameObject& tip) {
            // The template is inactive, so a visible tip proves that spawning switched it on.
            tip.SetActive(false);
            tip.GetWorld().CreateGameObject("Text", &tip.transform())->AddComponent<engine::ui::Text>();
        });
        crowd->lifeIndicator = indicator;
        Step();
    }
};

TEST_F(LifeIndicatorTest, TheCountHidesWhenTheCrowdDiesOutAndShowsAgainOnRequest) {
    indicator->ShowLifeAmount();
    SetCrowdSize(*crowd, 6);
    Step();
    EXPECT_EQ(count->text, "6");
    SetCrowdSize(*crowd, 0);
    Step();
    EXPECT_FALSE(label->IsActiveSelf());

    SetCrowdSize(*crowd, 3);
    Step(2);
    // Growing back from 0 to 3 does not bring the label back by itself; it takes the
    // ShowLifeAmount call below.
    EXPECT_FALSE(label->IsActiveSelf());
    indicator->ShowLifeAmount();
    Step();
    EXPECT_TRUE(label->IsActiveSelf());
    EXPECT_EQ(count->text, "3");
}

TEST_F(LifeIndicatorTest, AnchorMovesRiseToTwiceTheOriginAndSettleBackOverPointSevenSeconds) {
    EXPECT_FLOAT_EQ(indicator->OriginY(), 120);
    indicator->AnchorMoveUp();
    // About halfway through the 0.7 s move, so the height must lie strictly between 120 and twice
    // that.
    StepSeconds(0.36);
    EXPECT_GT(rect->GetAnchoredY(), 120);
    EXPECT_LT(rect->GetAnchoredY(), 240);
    // 0.72 s in total, just past the end of the move.
    StepSeconds(0.36);
    EXPECT_FLOAT_EQ(rect->GetAnchoredY(), 240);

    indicator->AnchorMoveDown();
    StepSeconds(0.72);
    EXPECT_FLOAT_EQ(rect->GetAnchoredY(), 120);
    EXPECT_FLOAT_EQ(indicator->OriginY(), 120);  // the origin is read once
}

TEST_F(LifeIndicatorTest, AFlatteningDuringTheRiseTakesOverFromWhereItIs) {
    indicator->AnchorMoveUp();
    StepSeconds(0.3);
    indicator->AnchorMoveDown();
    // The unfinished rise would have ended at 240 within this time, so resting at 120 shows that
    // it was replaced and did not go on beside the descent.
    StepSeconds(0.72);
    EXPECT_FLOAT_EQ(rect->GetAnchoredY(), 120);
}

TEST_F(LifeIndicatorTest, ATipShowsItsTextUnderTheIndicatorForOnePointTwoSeconds) {
    indicator->SpawnTip("+ 5");
    // The count label is the first child and the new tip the second.
    ASSERT_EQ(indicator->transform().GetChildCount(), 2);
    engine::GameObject& tip = indicator->transform().GetChild(1)->gameObject();
    EXPECT_TRUE(tip.IsActiveSelf());
    EXPECT_EQ(tip.GetComponentInChildren<engine::ui::Text>()->text, "+ 5");
    // The tip is destroyed later; the Ref then reads as empty, where a plain reference would
    // dangle.
    engine::Ref<engine::GameObject> handle(&tip);

    // 1.16 s and then 1.22 s enclose the tip's lifetime of 1.2 s.
    StepSeconds(1.16);
    EXPECT_TRUE(handle);
    StepSeconds(0.06);
    EXPECT_FALSE(handle);
}

}  // namespace
