/*
 * Checks a progress bar that either jumps to a value or moves to it over time. The fixture gives
 * the bar a stretched child image as its fill, so tests can compare the reported value with what
 * is drawn. During an animation the shown value and the target differ, and the tests read them
 * separately.
 */
#include <gtest/gtest.h>

#include "engine/ui/Graphics.h"
#include "engine/ui/ProgressBar.h"
#include "tests/engine/ui/UiFixture.h"

using namespace engine;
using namespace engine::ui;

namespace {

class ProgressBarTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        GameObject* canvas = MakeCanvas();
        GameObject* bar = MakeElement(canvas, "Bar", {540, 1800}, {800, 40});
        GameObject* fillObject = world.CreateGameObject("Fill", &bar->transform());
        fillObject->AddComponent<RectTransform>()->Stretch();
        fill = fillObject->AddComponent<Image>();
        progress = bar->AddComponent<ProgressBar>();
        progress->fill = fill;
    }
    Image* fill = nullptr;
    ProgressBar* progress = nullptr;
};

TEST_F(ProgressBarTest, AnInstantChangeShowsAtOnceAndIsClamped) {
    progress->SetValue(0.7f, false);
    EXPECT_FLOAT_EQ(progress->GetValue(), 0.7f);
    EXPECT_FLOAT_EQ(fill->fillAmount, 0.7f);
    // Values outside 0 to 1 are pulled to the nearer end: 1.5 becomes 1, and -1 below becomes 0 in
    // the target as well.
    progress->SetValue(1.5f, false);
    EXPECT_FLOAT_EQ(progress->GetValue(), 1.0f);
    progress->SetValue(-1.0f, false);
    EXPECT_FLOAT_EQ(progress->GetTargetValue(), 0.0f);
}

TEST_F(ProgressBarTest, AnAnimatedChangeMovesToTheTargetOverAThirdOfASecondOfRealTime) {
    // The second round freezes game time and expects the same movement, so the animation must not
    // depend on the time scale.
    for (float timeScale : {1.0f, 0.0f}) {
        SCOPED_TRACE(timeScale);
        world.GetTime().timeScale = timeScale;
        progress->SetValue(0.25f, false);
        progress->SetValue(0.75f, true);
        EXPECT_FLOAT_EQ(progress->GetValue(), 0.25f) << "starts where it was";
        EXPECT_FLOAT_EQ(progress->GetTargetValue(), 0.75f);

        float previous = progress->GetValue();
        for (int frame = 0; frame < 9; ++frame) {  // 0.15 s
            world.Tick(ui_test::kDt);
            EXPECT_GT(progress->GetValue(), previous);
            previous = progress->GetValue();
        }
        EXPECT_LT(progress->GetValue(), 0.75f);
        EXPECT_FLOAT_EQ(fill->fillAmount, progress->GetValue()) << "the fill shows the moving value";

        // 12 frames after the 9 above make 21, or 0.35 s, just past the third of a second.
        TickFor(0.2f);
        EXPECT_FLOAT_EQ(progress->GetValue(), 0.75f);
        EXPECT_FLOAT_EQ(fill->fillAmount, 0.75f);
        EXPECT_FALSE(progress->IsAnimating());
    }
}

TEST_F(ProgressBarTest, ARetargetMidwayContinuesFromTheShownValue) {
    progress->SetValue(1.0f, true);
    TickFor(0.1f);
    float midway = progress->GetValue();
    ASSERT_GT(midway, 0.0f);
    progress->SetValue(0.0f, true);
    EXPECT_FLOAT_EQ(progress->GetValue(), midway) << "no jump";
    world.Tick(ui_test::kDt);
    EXPECT_LT(progress->GetValue(), midway);
    // With the single tick above this is 22 frames from the retarget, enough for a full new
    // animation down to 0.
    TickFor(0.35f);
    EXPECT_FLOAT_EQ(progress->GetValue(), 0.0f);
}

}  // namespace
