// Built into the desktop test binary only (it links app_desktop, which defines this).
#ifdef CELLSTORM_HAS_DESKTOP

#include <gtest/gtest.h>

#include <vector>

#include "app/desktop/PointerRouter.h"
#include "engine/core/Input.h"

using namespace cellstorm::app::desktop;
using engine::Vector2;

namespace {

// Records what reaches it; takes presses inside `area` (view pixels).
class FakeOverlay : public PointerOverlay {
public:
    // View y starts at 0 at the bottom, so the default of -1 declines every press inside the view.
    float takeBelowY = -1;  // takes presses with y below this
    // Calls in order of arrival: p for press, m for move, r for release, each with its view
    // position.
    std::vector<std::pair<char, Vector2>> seen;
    // A declined press is not recorded, so the tests can count only what the overlay took.
    bool OnPress(Vector2 p) override {
        if (p.y >= takeBelowY) return false;
        seen.push_back({'p', p});
        return true;
    }
    // Moves and releases are recorded wherever they fall, so one that the router sends here by
    // mistake shows up in the list.
    void OnMove(Vector2 p) override { seen.push_back({'m', p}); }
    void OnRelease(Vector2 p) override { seen.push_back({'r', p}); }
};

// Positions are window pixels with y downwards, as SDL reports them. The device id tells a real
// mouse from one that SDL synthesises from touches.
SDL_Event MouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event MouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// SDL gives finger positions as fractions of the window, not as pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Feeds SDL events to a router and reads the result back through the engine's Input one frame
// later. In this 1000 by 960 window the view is 540 wide at scale 1, so window (x, y) becomes view
// (x - 230, 960 - y).
class PointerRouterTest : public ::testing::Test {
protected:
    PointerRouterTest() { router.SetFit(ViewFit::For(1000, 960)); }  // view at x 230..770

    // What the game sees after the world applies this frame's events.
    struct Seen {
        // down and up report a change within this frame, while held reports the state.
        bool down, held, up;
        Vector2 position;
    };
    // Events handled since the last call take effect together in BeginFrame, so a press and its
    // release can both show in one frame.
    Seen NextFrame() {
        input.BeginFrame();
        return {input.GetPointerDown(), input.GetPointer(), input.GetPointerUp(), input.GetPointerPosition()};
    }

    engine::Input input;
    FakeOverlay overlay;
    // Declared last because it is built from input and overlay, and members are initialised in
    // order of declaration.
    PointerRouter router{input, &overlay};
};

TEST_F(PointerRouterTest, TheLeftMouseButtonIsTheFingerInViewPixels) {
    router.Handle(MouseButton(SDL_MOUSEBUTTONDOWN, 500, 160));
    Seen s = NextFrame();
    EXPECT_TRUE(s.down);
    // 500 - 230 = 270 across, and 960 - 160 = 800 up from the bottom.
    EXPECT_EQ(s.position, Vector2(270, 800));

    router.Handle(MouseMotion(600, 160));
    s = NextFrame();
    EXPECT_TRUE(s.held);
    EXPECT_FALSE(s.down);
    EXPECT_EQ(s.position, Vector2(370, 800));

    router.Handle(MouseButton(SDL_MOUSEBUTTONUP, 600, 960));
    s = NextFrame();
    EXPECT_TRUE(s.up);
    EXPECT_EQ(s.position, Vector2(370, 0));
    EXPECT_FALSE(router.IsHeld());
}

TEST_F(PointerRouterTest, OtherButtonsTouchMiceAndHoverAreNotTheFinger) {
    struct Case {
        const char* label;
        SDL_Event event;
    };
    const Case cases[] = {
        {"right button", MouseButton(SDL_MOUSEBUTTONDOWN, 500, 160, SDL_BUTTON_RIGHT)},
        {"mouse synthesised from a touch", MouseButton(SDL_MOUSEBUTTONDOWN, 500, 160, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)},
        {"hover without a button", MouseMotion(500, 160)},
        {"press on the bar left of the view", MouseButton(SDL_MOUSEBUTTONDOWN, 100, 160)},
    };
    // The cases share one router, so each must leave it released for the next to start clean.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The return value tells what kind of event it was, not whether it had an effect.
        EXPECT_TRUE(router.Handle(c.event)) << "still a pointer event";
        Seen s = NextFrame();
        EXPECT_FALSE(s.down || s.held || s.up);
        EXPECT_FALSE(router.IsHeld());
    }
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_FALSE(router.Handle(key));
}

TEST_F(PointerRouterTest, TheFirstFingerDownIsTheFingerUntilItLifts) {
    router.Handle(Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f));
    Seen s = NextFrame();
    EXPECT_TRUE(s.down);
    // Half of 1000 by 960 is (500, 480) in the window, which is (270, 480) in the view.
    EXPECT_EQ(s.position, Vector2(270, 480));

    // A second finger and its moves change nothing; the mouse is ignored while a finger is down.
    router.Handle(Finger(SDL_FINGERDOWN, 8, 0.3f, 0.3f));
    router.Handle(Finger(SDL_FINGERMOTION, 8, 0.4f, 0.4f));
    // Without the check for a finger being down, this left button release would end the touch.
    router.Handle(MouseButton(SDL_MOUSEBUTTONUP, 500, 160));
    s = NextFrame();
    EXPECT_TRUE(s.held);
    EXPECT_FALSE(s.up);
    EXPECT_EQ(s.position, Vector2(270, 480));

    // Fingers are told apart by id: 8 lifts without effect, then 7 still moves the pointer.
    router.Handle(Finger(SDL_FINGERUP, 8, 0.4f, 0.4f));
    router.Handle(Finger(SDL_FINGERMOTION, 7, 0.6f, 0.5f));
    s = NextFrame();
    EXPECT_TRUE(s.held) << "lifting the second finger does not release the first";
    EXPECT_EQ(s.position, Vector2(370, 480));

    router.Handle(Finger(SDL_FINGERUP, 7, 0.6f, 0.25f));
    s = NextFrame();
    EXPECT_TRUE(s.up);
    // The release brings its own position: 0.25 * 960 = 240 from the top is 720 from the bottom.
    EXPECT_EQ(s.position, Vector2(370, 720));
}

TEST_F(PointerRouterTest, ATouchTheOverlayTakesNeverReachesTheGame) {
    overlay.takeBelowY = 200;
    router.Handle(MouseButton(SDL_MOUSEBUTTONDOWN, 500, 900));  // view y 60: on the overlay
    router.Handle(MouseMotion(510, 800));                      // dragged off it: still the overlay's
    router.Handle(MouseButton(SDL_MOUSEBUTTONUP, 510, 800));
    // All three events fall into this one frame, so anything leaked to the game would show in one
    // of the flags.
    Seen s = NextFrame();
    EXPECT_FALSE(s.down || s.held || s.up);
    ASSERT_EQ(overlay.seen.size(), 3u);
    EXPECT_EQ(overlay.seen[0], std::make_pair('p', Vector2(270, 60)));
    EXPECT_EQ(overlay.seen[1], std::make_pair('m', Vector2(280, 160)));
    EXPECT_EQ(overlay.seen[2], std::make_pair('r', Vector2(280, 160)));

    // A press the overlay declines goes to the game, and so does its release over the overlay.
    router.Handle(MouseButton(SDL_MOUSEBUTTONDOWN, 500, 160));
    // The release lands at view y 60, within the overlay's range, but whoever took the press also
    // gets the release.
    router.Handle(MouseButton(SDL_MOUSEBUTTONUP, 500, 900));
    s = NextFrame();
    EXPECT_TRUE(s.down);
    EXPECT_TRUE(s.up);
    EXPECT_EQ(overlay.seen.size(), 3u);
}

TEST_F(PointerRouterTest, CancellingReleasesAtTheLastPosition) {
    router.Handle(MouseButton(SDL_MOUSEBUTTONDOWN, 500, 160));
    router.Handle(MouseMotion(520, 260));
    // Uses up the press and the move, so the next frame shows only what Cancel does.
    NextFrame();
    router.Cancel();
    Seen s = NextFrame();
    EXPECT_TRUE(s.up);
    // Cancel takes no position, so the last move counts: 520 - 230 = 290 and 960 - 260 = 700.
    EXPECT_EQ(s.position, Vector2(290, 700));
    router.Cancel();
    EXPECT_FALSE(NextFrame().up) << "nothing to cancel the second time";
}

}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP
