/*
 * Sends taps, presses, direct calls and clicks by path to one button, and checks which handlers
 * run and whether the game also sees the touch. Every test starts from the same canvas, panel and
 * Play button, with a handler that counts into clicks. A pointer probe on a separate game object
 * counts the presses, holds and releases left over by the UI. Both live in the same world, so a
 * touch is judged from two sides: what the button did and what the probe counted.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/audio/SoundService.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UiSystem.h"
#include "tests/engine/ui/UiFixture.h"

using namespace engine;
using namespace engine::ui;

namespace {

class ButtonTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        probe = world.CreateGameObject("Game")->AddComponent<ui_test::PointerProbe>();
        canvas = MakeCanvas();
        // The panel fills the reference screen but carries no raycast-target graphic, so touches
        // beside the button pass through it to the probe. Tests rely on that when they tap (540,
        // 1500).
        panel = MakeElement(canvas, "Panel", {540, 960}, {1080, 1920});
        button = MakeButton(panel, "Play", {540, 400});
        button->SetOnClick([this] { ++clicks; });
    }
    ui_test::PointerProbe* probe = nullptr;
    GameObject* canvas = nullptr;
    GameObject* panel = nullptr;
    Button* button = nullptr;
    int clicks = 0;
};

// Click actions add up, while SetOnClick holds a single handler that each call replaces. The
// actions run in the order they were added, and the handler runs last.
TEST_F(ButtonTest, AClickRunsTheContentActionsThenOnlyTheLatestHandler) {
    std::vector<std::string> ran;
    button->AddClickAction([&] { ran.push_back("content 1"); });
    // Placed between two good actions, so "content 2" in the result proves that the ones after a
    // throw still run.
    button->AddClickAction([&] { throw std::runtime_error("broken action"); });
    button->AddClickAction([&] { ran.push_back("content 2"); });
    button->SetOnClick([&] { ran.push_back("first handler"); });
    button->SetOnClick([&] { ran.push_back("second handler"); });

    EXPECT_TRUE(button->Click());
    EXPECT_EQ(ran, (std::vector<std::string>{"content 1", "content 2", "second handler"}));
    // Checked before the tap below, which runs the throwing action again.
    EXPECT_EQ(world.FaultCount(), 1u) << "a throwing action is contained";
    EXPECT_EQ(clicks, 0) << "the handler set in SetUp was replaced";

    // The lambdas append to this vector by reference; without clearing it the second comparison
    // would see the entries of both clicks.
    ran.clear();
    Tap(ScreenCenterOf(*button));
    EXPECT_EQ(ran, (std::vector<std::string>{"content 1", "content 2", "second handler"}))
        << "a tap is a click";
}

TEST_F(ButtonTest, ABlockedButtonIsNotClickedByCodeTapOrPathAndItsTouchReachesTheGame) {
    struct Case {
        const char* label;
        std::function<void()> block;
        // Text that must occur in the reason ClickByPath gives; only a part of the message is
        // compared.
        const char* reason;
    };
    const Case cases[] = {
        {"not interactable", [this] { button->interactable = false; }, "not interactable"},
        {"inactive object", [this] { button->gameObject().SetActive(false); }, "inactive"},
        {"inactive parent", [this] { panel->SetActive(false); }, "inactive"},
        {"disabled component", [this] { button->SetEnabled(false); }, "disabled"},
        {"locked group", [this] { panel->AddComponent<CanvasGroup>()->interactable = false; }, "CanvasGroup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Measured before blocking, so the tap lands where the usable button was, even when the
        // case deactivates the button or its parent.
        Vector2 where = ScreenCenterOf(*button);
        c.block();
        EXPECT_FALSE(button->IsInteractable());
        EXPECT_FALSE(button->Click());
        std::string reason;
        EXPECT_FALSE(Ui().ClickByPath("Canvas/Panel/Play", &reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // The probe keeps counting across the cases, so each one compares with its own starting
        // value.
        int downsBefore = probe->downs;
        Tap(where);
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(probe->downs, downsBefore + 1) << "nothing took the touch";

        // Undo for the next case.
        button->interactable = true;
        button->gameObject().SetActive(true);
        panel->SetActive(true);
        button->SetEnabled(true);
        // Removed at once because no tick runs before the check below, which needs the group gone.
        if (auto* g = panel->GetComponent<CanvasGroup>()) world.DestroyImmediate(g);
        // Stops the test if the undo was incomplete; otherwise a later case could pass because of
        // an earlier block.
        ASSERT_TRUE(button->IsInteractable());
    }
}

TEST_F(ButtonTest, APressOnAButtonIsHiddenFromTheGameWhileAPressElsewhereReachesIt) {
    Vector2 onButton = ScreenCenterOf(*button);
    Press(onButton);
    EXPECT_TRUE(button->IsPressed());
    EXPECT_FLOAT_EQ(button->GetVisualScale(), button->pressedScale);
    world.Tick(ui_test::kDt);  // held
    Release(onButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_FALSE(probe->SawAnything()) << "not the press, the hold or the release";

    // Inside the panel but away from the button, so the whole tap reaches the probe: one down and
    // one up.
    Tap({540, 1500});
    EXPECT_EQ(probe->downs, 1);
    EXPECT_EQ(probe->ups, 1);
    EXPECT_EQ(clicks, 1);

    // A raycast-target image takes the touch although nothing is clicked.
    MakeElement(panel, "Backdrop", {540, 1500}, {400, 400})->AddComponent<Image>()->raycastTarget = true;
    // The same point as before, now covered by the backdrop, which spans (340, 1300) to (740,
    // 1700). The probe therefore stays at one down.
    Tap({540, 1500});
    EXPECT_EQ(probe->downs, 1);
    EXPECT_EQ(clicks, 1);
}

// A click needs two things: the press began on the button and the release is over it. Where the
// finger went in between does not matter.
TEST_F(ButtonTest, OnlyAReleaseInsideTheSamePressedButtonClicks) {
    Vector2 onButton = ScreenCenterOf(*button);
    Press(onButton);
    world.GetInput().PushPointerMove({540, 1500});
    // The pushed move is processed by this tick, after which the button no longer counts as
    // pressed.
    world.Tick(ui_test::kDt);
    EXPECT_FALSE(button->IsPressed()) << "dragged off";
    Release({540, 1500});
    EXPECT_EQ(clicks, 0);

    Press(onButton);
    world.GetInput().PushPointerMove({540, 1500});
    world.Tick(ui_test::kDt);
    Release(onButton);  // came back before letting go
    EXPECT_EQ(clicks, 1);

    Press({540, 1500});  // a press that started elsewhere does not click on release over the button
    Release(onButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, TheTopmostButtonTakesTheTap) {
    // Same canvas: the later sibling draws on top.
    int overClicks = 0;
    // Has the same parent and centre as Play, so only the sibling order can decide between them.
    MakeButton(panel, "Over", {540, 400})->SetOnClick([&] { ++overClicks; });
    Tap(ScreenCenterOf(*button));
    EXPECT_EQ(overClicks, 1);
    EXPECT_EQ(clicks, 0);

    // Across canvases the sort order decides, whatever the creation order.
    GameObject* low = MakeCanvas("Low", -5);
    // This canvas is created after the fixture's, so creation order would put it on top; its sort
    // order of -5 keeps it below.
    int lowClicks = 0;
    MakeButton(low, "Under", {540, 400})->SetOnClick([&] { ++lowClicks; });
    GameObject* high = MakeCanvas("High", 10);
    int highClicks = 0;
    MakeButton(high, "Top", {540, 400})->SetOnClick([&] { ++highClicks; });
    Tap(ScreenCenterOf(*button));
    EXPECT_EQ(highClicks, 1);
    // The order is changed on a living canvas and must apply to the next tap. High drops from 10
    // to -10, beneath Low at -5, which leaves the fixture's canvas in front.
    high->GetComponent<Canvas>()->sortOrder = -10;
    Tap(ScreenCenterOf(*button));
    // One from the first tap and one from this one; the tap between them went to Top.
    EXPECT_EQ(overClicks, 2) << "the default-order canvas is now on top";
    EXPECT_EQ(lowClicks, 0);
}

TEST_F(ButtonTest, ClickByPathClicksAndReportsTheClickedPath) {
    std::vector<std::string> heard;
    // Hears clicks from both routes, so the call by path and the tap each add the same full path.
    Ui().SetClickListener([&](const std::string& path) { heard.push_back(path); });
    EXPECT_TRUE(Ui().ClickByPath("Canvas/Panel/Play"));
    EXPECT_EQ(clicks, 1);
    Tap(ScreenCenterOf(*button));
    EXPECT_EQ(heard, (std::vector<std::string>{"Canvas/Panel/Play", "Canvas/Panel/Play"}));

    std::string reason;
    // The two failures are told apart by their reason: a path that leads to no object, and an
    // object that has no button on it.
    EXPECT_FALSE(Ui().ClickByPath("Canvas/Panel/Missing", &reason));
    EXPECT_NE(reason.find("no object"), std::string::npos) << reason;
    EXPECT_FALSE(Ui().ClickByPath("Canvas/Panel", &reason));
    EXPECT_NE(reason.find("no Button"), std::string::npos) << reason;
    EXPECT_EQ(clicks, 2) << "one by path, one by tap";
}

TEST_F(ButtonTest, AClickOnPressButtonAnswersThePressAndMayLeaveTheTouchToTheGame) {
    struct Case {
        const char* label;
        bool passPress;
        int gameDowns;  // presses the game saw
        int gameHelds;  // held frames the game saw: the press frame and the one before the release
    };
    const Case cases[] = {{"kept by the UI", false, 0, 0}, {"shared with the game", true, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        clicks = 0;
        // Both cases share one probe and one button, so the counters start again from zero for
        // each.
        probe->downs = probe->helds = probe->ups = 0;
        button->clickOnPress = true;
        button->passPressToGame = c.passPress;
        const Vector2 where = ScreenCenterOf(*button);
        Press(where);
        EXPECT_EQ(clicks, 1) << "clicked as the finger went down";
        EXPECT_FALSE(button->IsPressed());
        // With a shared press, the press frame gives one down and one held, this tick gives the
        // second held, and the release frame adds none, which makes the expected 1 and 2.
        world.Tick(ui_test::kDt);
        Release(where);
        EXPECT_EQ(clicks, 1) << "the release clicks nothing more";
        EXPECT_EQ(probe->downs, c.gameDowns);
        EXPECT_EQ(probe->helds, c.gameHelds);
    }
}

TEST_F(ButtonTest, EveryClickPlaysTheUisClickSound) {
    auto& sounds = world.GetSubsystem<SoundService>();
    // Only makes the sound available. Clicks stay silent until a ClickSound component names it.
    sounds.AddDatabase({"General", {SoundDefinition{.name = "Button"}}});
    Tap(ScreenCenterOf(*button));
    EXPECT_EQ(sounds.GetPlayCount(), 0u) << "silent until a click sound is set";

    auto* clickSound = world.CreateGameObject("Sounds")->AddComponent<ClickSound>();
    clickSound->database = "General";
    clickSound->sound = "Button";
    // Called by hand after both fields are filled in, so that it runs with their final values.
    clickSound->Awake();
    Tap(ScreenCenterOf(*button));
    EXPECT_TRUE(Ui().ClickByPath("Canvas/Panel/Play"));
    // Has to stop the test on failure, since back() below needs at least one play.
    ASSERT_EQ(sounds.GetPlayCount(), 2u) << "a tap and a click by path";
    EXPECT_EQ(sounds.GetPlays().back().sound, "Button");
    // Three clicks but two plays: the first tap came before the sound was set.
    EXPECT_EQ(clicks, 3);
}

}  // namespace
