/*
 * Fires tutorial triggers by hand and checks that the game stands still until the matching swipe.
 * A test calls OnObjectEntered with a crowd member, then reads the time scale, the showing popup
 * and the crowd's state. RegisterTutorials has to run before the trigger fires, or there is no
 * popup to show; the second test skips it on purpose. Swipe sends pointer events through the
 * world's input, so the popup meets the gesture as a drag spread over frames.
 */
#include "game/track/TrackTriggers.h"

#include <gtest/gtest.h>

#include "engine/platform/ScopedLogCapture.h"
#include "tests/game/opponents/OpponentWorld.h"

namespace {

using Core::Detect::TutorialTrigger;
using Core::Detect::TutorialType;

class TutorialTest : public opponents_test::OpponentWorld {
protected:
    void RegisterTutorials() {
        auto& service = world.GetSubsystem<engine::ui::PopupService>();
        for (TutorialType type : {TutorialType::Stack, TutorialType::Flatten}) {
            // The lambda copies `type`, so the template still builds the right tutorial after this
            // loop has ended.
            service.Register(Core::Detect::TutorialPopupName(type), MakeTemplate("Tutorial", [type](engine::GameObject& o) {
                                 o.AddComponent<UI::TutorialPopup>()->type = type;
                             }));
        }
    }

    /// A vertical drag from the middle of the screen by `share` of its height, one move a frame.
    void Swipe(float share) {
        engine::Input& input = world.GetInput();
        const float h = static_cast<float>(input.ScreenHeight());
        input.PushPointerDown({540, h * 0.5f});
        Step();
        // With share 0.15 the pointer goes from 0.5 to 0.575 to 0.65 of the height; a negative
        // share runs downwards, -0.15 ending at 0.35.
        input.PushPointerMove({540, h * (0.5f + share * 0.5f)});
        Step();
        input.PushPointerMove({540, h * (0.5f + share)});
        Step();
        // Released where the last move ended, so the whole travel is exactly `share`.
        input.PushPointerUp({540, h * (0.5f + share)});
        Step();
    }
};

TEST_F(TutorialTest, ATutorialFreezesTheGameUntilItsOwnSwipe) {
    struct Case {
        TutorialType type;
        const char* popup;
        float rightSwipe;  // share of the screen height, up positive
        bool stackedAfter;
    };
    const Case cases[] = {
        {TutorialType::Stack, "Tutorial Swipe Up", 0.15f, true},
        {TutorialType::Flatten, "Tutorial Swipe Down", -0.15f, false},
    };
    RegisterTutorials();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.popup);
        SetCrowdSize(*crowd, 5);
        // The crowd starts in the opposite form to the one the swipe should give, so a change can
        // be seen.
        crowd->isTransformed = !c.stackedAfter;
        crowd->crowdState = Core::CrowdState::Running;
        auto* trigger = world.CreateGameObject("Tutorial")->AddComponent<TutorialTrigger>();
        trigger->tutorialType = c.type;

        trigger->OnObjectEntered(Member(0));
        EXPECT_EQ(world.GetTime().timeScale, 0.0f);
        ASSERT_NE(Showing(c.popup), nullptr);
        const double frozenAt = world.GetTime().time;
        const engine::Vector3 centre = crowd->playerCenter->transform().GetPosition();
        // Frames go on while the time scale is 0; game time and the crowd's position must not.
        StepSeconds(1.0);
        Swipe(-c.rightSwipe);  // the other direction teaches nothing
        EXPECT_EQ(world.GetTime().time, frozenAt);
        EXPECT_EQ(crowd->playerCenter->transform().GetPosition(), centre);
        EXPECT_EQ(crowd->isTransformed, !c.stackedAfter);

        // Half of 0.15 is 0.075 of the height, which must neither unfreeze the game nor count
        // towards the full swipe that follows.
        Swipe(c.rightSwipe * 0.5f);  // too short
        EXPECT_EQ(world.GetTime().timeScale, 0.0f);
        Swipe(c.rightSwipe);
        EXPECT_EQ(world.GetTime().timeScale, 1.0f);
        EXPECT_EQ(crowd->isTransformed, c.stackedAfter);
        EXPECT_EQ(Showing(c.popup), nullptr);
        Step();
        EXPECT_GT(world.GetTime().time, frozenAt);
        // The world and crowd are shared by both cases, so the run moves on before the next
        // trigger is created.
        StepSeconds(2.0);
    }
}

TEST_F(TutorialTest, WithoutItsPopupATutorialLeavesTheGameRunning) {
    engine::ScopedLogCapture log;
    SetCrowdSize(*crowd, 3);
    auto* trigger = world.CreateGameObject("Tutorial")->AddComponent<TutorialTrigger>();
    trigger->OnObjectEntered(Member(0));
    // With no popup to swipe away, a frozen game would have no way to resume, yet the trigger
    // still counts as used.
    EXPECT_EQ(world.GetTime().timeScale, 1.0f);
    EXPECT_TRUE(trigger->isTriggered);
}

}  // namespace
