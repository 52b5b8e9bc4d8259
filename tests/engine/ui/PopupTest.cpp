/*
 * Drives popups through their whole life in a headless world: creation by name, showing and hiding
 * with or without animation, callbacks, the listener and the order of touches. The fixture
 * registers one prefab, "Settings", whose window carries a Recorder and whose button closes the
 * popup through CloseOwner. A test gets an instance with GetPopup, calls Show, moves time on with
 * Tick or TickFor, then hides it and checks what is left. Lifecycle messages land in the fixture's
 * journal, while Ref handles tell whether a destroyed instance is really gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/ScopedLogCapture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Popup.h"
#include "tests/engine/ui/UiFixture.h"
#include "tests/support/Recorder.h"

using namespace engine;
using namespace engine::ui;

namespace {

/// Game code inside a popup: closes the popup it belongs to.
class CloseOwner : public Behaviour {
public:
    // Must sit somewhere below a popup: FindOwner gives null for a component outside one, and the
    // result is used directly.
    void Close() { Popup::FindOwner(*this)->Hide(); }
};

class PopupTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        // The builder captures the fixture because each window it builds has to report to this
        // fixture's journal.
        popups().Register("Settings",
                          Prefab::FromFunction("Settings", [this](World& w, Scene& s, Transform* parent) {
                              GameObject* root = w.CreateGameObject("SettingsPopup", parent, &s);
                              root->AddComponent<RectTransform>()->Stretch();
                              GameObject* window = w.CreateGameObject("Window", &root->transform());
                              auto* rt = window->AddComponent<RectTransform>();
                              // The window and its close button get sizes but no offsets, so both
                              // share one centre. A tap in the middle of the screen therefore hits
                              // Close, and one near a corner misses the window.
                              rt->sizeDelta = {800, 800};
                              GameObject* close = w.CreateGameObject("Close", &window->transform());
                              close->AddComponent<RectTransform>()->sizeDelta = {200, 100};
                              auto* closer = close->AddComponent<CloseOwner>();
                              Ref<CloseOwner> ref(closer);
                              close->AddComponent<Button>()->SetOnClick([ref] { ref->Close(); });
                              auto* recorder = window->AddComponent<testing_support::Recorder>();
                              recorder->journal = &journal;
                              recorder->label = "Window";
                              return root;
                          }));
    }
    void TearDown() override {
        // The world outlives this fixture's journal: unhook the recorders before it goes.
        std::vector<testing_support::Recorder*> recorders;
        popups().GetRootCanvas().gameObject().GetComponentsInChildren(recorders, true);
        for (auto* r : recorders) r->journal = nullptr;
    }
    // Being a member of the derived fixture, it is destroyed before the world in the base class. A
    // recorder still pointing here would then write to a dead object as the world comes down,
    // which is what TearDown prevents.
    testing_support::Journal journal;
    PopupService& popups() { return world.GetSubsystem<PopupService>(); }
};

TEST_F(PopupTest, GetPopupGivesANewInactiveInstanceEachTimeAndNoneForAnUnknownName) {
    ScopedLogCapture log;
    // An unknown name costs an error that names it and yields null, so callers have to check the
    // result.
    EXPECT_EQ(popups().GetPopup("NoSuchPopup"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NoSuchPopup"));

    Popup* a = popups().GetPopup("Settings");
    Popup* b = popups().GetPopup("Settings");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(&a->gameObject(), &b->gameObject());
    for (Popup* p : {a, b}) {
        EXPECT_FALSE(p->gameObject().IsActiveSelf()) << "inactive until shown";
        EXPECT_FALSE(p->IsShowing());
        EXPECT_EQ(p->GetPopupName(), "Settings");
        // The instance hangs under the root canvas from the moment it is created, before any Show.
        EXPECT_EQ(p->transform().GetParent(), &popups().GetRootCanvas().transform());
    }
}

TEST_F(PopupTest, ItsBehavioursWakeWhenShownAndAreDestroyedWithIt) {
    Popup* popup = popups().GetPopup("Settings");
    // Gives the new instance a frame in which it could wake by mistake.
    world.Tick(ui_test::kDt);
    EXPECT_TRUE(journal.entries.empty()) << "nothing runs in a popup that is not shown";

    // Awake and OnEnable run inside Show itself, with no tick between the call and the check.
    // Start comes only with a later frame and is counted further down.
    popup->Show();
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"Window.Awake", "Window.OnEnable"}));
    // 0.3 s is 18 frames of 1/60 s, enough to finish the 0.25 s animation; the same wait after
    // Hide lets the instance be destroyed.
    TickFor(0.3f);
    popup->Hide();
    TickFor(0.3f);
    EXPECT_EQ(journal.Count("Window.Start"), 1u);
    EXPECT_EQ(journal.Count("Window.OnEnable"), 1u);
    EXPECT_EQ(journal.Count("Window.OnDisable"), 1u);
    EXPECT_EQ(journal.Count("Window.OnDestroy"), 1u);
}

TEST_F(PopupTest, TheShowCompletedCallbackRunsOnceWhenTheShowAnimationEndsEvenWithTimeFrozen) {
    struct Case {
        bool animated;
        float timeScale;
        int framesBeforeDone;  // frames after Show in which the callback must not have run yet
    };
    // The second case freezes game time, so it passes only if the animation runs on real time. The
    // third has no animation: the popup is Open at once, yet its callback still waits for a tick.
    for (const Case& c : {Case{true, 1.0f, 12}, Case{true, 0.0f, 12}, Case{false, 1.0f, 0}}) {
        SCOPED_TRACE(testing::Message() << "animated " << c.animated << ", time scale " << c.timeScale);
        world.GetTime().timeScale = c.timeScale;
        Popup* popup = popups().GetPopup("Settings");
        ASSERT_TRUE(popup);
        int done = 0;
        popup->AddShowCompletedCallback([&] { ++done; });
        popup->Show(c.animated);
        EXPECT_TRUE(popup->IsShowing());
        EXPECT_TRUE(popup->gameObject().IsActiveInHierarchy());
        EXPECT_EQ(done, 0) << "never inside Show";
        for (int i = 0; i < c.framesBeforeDone; ++i) world.Tick(ui_test::kDt);  // 0.2 s of 0.25
        EXPECT_EQ(done, 0);
        EXPECT_EQ(popup->GetState(), c.animated ? PopupState::Opening : PopupState::Open);
        // Six more frames make 18 in all, or 0.3 s, which carries the animated cases past their
        // end at 0.25 s.
        TickFor(0.1f);
        EXPECT_EQ(done, 1);
        EXPECT_EQ(popup->GetState(), PopupState::Open);
        EXPECT_FLOAT_EQ(popup->GetComponent<RectTransform>()->GetScale(), 1.0f);
        TickFor(0.5f);
        EXPECT_EQ(done, 1) << "once";
        // Removes this popup without animation so that the next case starts with none showing.
        popup->Hide(false);
    }
}

TEST_F(PopupTest, AnAnimatedHideDestroysTheInstanceAfterItsAnimationAndAnInstantOneAtOnce) {
    Popup* popup = popups().GetPopup("Settings");
    popup->Show(false);
    world.Tick(ui_test::kDt);
    // Taken before Hide, because the raw popup pointer must not be used once the instance is
    // destroyed.
    Ref<GameObject> instance(&popup->gameObject());
    int hidden = 0;
    popup->AddHideCompletedCallback([&] { ++hidden; });

    popup->Hide();
    EXPECT_FALSE(popup->IsShowing());
    EXPECT_EQ(popup->GetState(), PopupState::Closing);
    TickFor(0.1f);
    ASSERT_TRUE(instance) << "still animating out";
    EXPECT_TRUE(instance->IsActiveSelf());
    EXPECT_EQ(hidden, 0);
    // Together with the 0.1 s above this makes 0.3 s since Hide, so the closing animation has
    // ended and the object is gone.
    TickFor(0.2f);
    EXPECT_FALSE(instance);
    EXPECT_EQ(hidden, 1);

    Popup* second = popups().GetPopup("Settings");
    second->Show();
    Ref<GameObject> other(&second->gameObject());
    // Hides while the opening animation is still running. The object is deactivated inside the
    // call but destroyed only by the next tick, so it can still be read on the next line.
    second->Hide(false);
    EXPECT_FALSE(other->IsActiveSelf()) << "gone from view at once";
    world.Tick(ui_test::kDt);
    EXPECT_FALSE(other);
}

TEST_F(PopupTest, ABehaviourFindsItsPopupAndTheListenerHearsShowAndHide) {
    std::vector<std::string> heard;
    popups().SetListener(
        [&](const std::string& name, const std::string& action) { heard.push_back(name + " " + action); });
    Popup* popup = popups().GetPopup("Settings");
    popup->Show();
    TickFor(0.3f);

    auto* closer =
        popup->gameObject().transform().Find("Window/Close")->gameObject().GetComponent<CloseOwner>();
    EXPECT_EQ(Popup::FindOwner(*closer), popup);
    // A canvas of its own, not under the popup root, stands for a component that no popup owns.
    GameObject* outside = MakeCanvas();
    EXPECT_EQ(Popup::FindOwner(*outside->GetComponent<Canvas>()), nullptr);

    Ref<GameObject> instance(&popup->gameObject());
    EXPECT_TRUE(Ui().ClickByPath("Popups/SettingsPopup/Window/Close"));
    EXPECT_FALSE(Ui().ClickByPath("Popups/SettingsPopup/Window/Close")) << "not interactable while closing";
    TickFor(0.3f);
    EXPECT_FALSE(instance);
    // The refused second click leaves no entry: one hide is heard, not two.
    EXPECT_EQ(heard, (std::vector<std::string>{"Settings show", "Settings hide"}));
}

TEST_F(PopupTest, AShownPopupTakesEveryTouchAndTheNewestIsOnTop) {
    auto* probe = world.CreateGameObject("Game")->AddComponent<ui_test::PointerProbe>();
    GameObject* hud = MakeCanvas("Hud");
    int hudClicks = 0;
    // Placed exactly under the popups' Close buttons, so a tap that leaked through would be
    // counted.
    MakeButton(hud, "Pause", {540, 960})->SetOnClick([&] { ++hudClicks; });

    Popup* first = popups().GetPopup("Settings");
    first->Show(false);
    Popup* second = popups().GetPopup("Settings");
    second->Show(false);
    world.Tick(ui_test::kDt);
    // Showing popups are listed oldest first, so the last one is the topmost.
    EXPECT_EQ(popups().GetShowingPopups(), (std::vector<Popup*>{first, second}));

    Tap({100, 100});  // on the popup's backdrop
    Tap({540, 960});  // where the HUD button is, under the popups: the newest popup's Close
    EXPECT_FALSE(probe->SawAnything());
    EXPECT_EQ(hudClicks, 0);
    // Both popups have a Close at the tapped spot, and only the newer one reacts. A tap takes two
    // frames, far less than the closing animation, so the state is still Closing here.
    EXPECT_EQ(second->GetState(), PopupState::Closing);
    EXPECT_EQ(first->GetState(), PopupState::Open);
}

}  // namespace
