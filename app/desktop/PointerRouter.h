#pragma once
/// Turns the window's mouse and touch events into the game's one finger.
///
/// The left mouse button and the first finger down are the finger; a second finger, other buttons
/// and SDL's mouse events synthesised from touches are ignored. Positions are view pixels with y up
/// (ViewFit). A press lands first on the overlay (the stand-in advertisements): when the overlay
/// takes it, the whole touch, moves and release included, goes there and the game never sees it.
/// A press on the bars outside the view is ignored.

#include <cstdint>

#include <SDL.h>

#include "app/desktop/ViewFit.h"

namespace engine {
class Input;
}

namespace cellstorm::app::desktop {

/// Something drawn over the game that can take touches before it.
class PointerOverlay {
public:
    virtual ~PointerOverlay() = default;
    /// True to take this touch.
    virtual bool OnPress(engine::Vector2 viewPixels) = 0;
    virtual void OnMove(engine::Vector2 viewPixels) { (void)viewPixels; }
    virtual void OnRelease(engine::Vector2 viewPixels) = 0;
};

class PointerRouter {
public:
    PointerRouter(engine::Input& input, PointerOverlay* overlay) : m_input(input), m_overlay(overlay) {}

    void SetFit(const ViewFit& fit) { m_fit = fit; }
    const ViewFit& Fit() const { return m_fit; }

    /// Handles one SDL event; true when it was a pointer event (used or not).
    bool Handle(const SDL_Event& event);
    /// Ends a touch in progress at its last position (the window lost focus).
    void Cancel();
    bool IsHeld() const { return m_owner != Owner::None; }

private:
    enum class Owner { None, Game, Overlay };
    enum class Source { Mouse, Finger };

    void Press(engine::Vector2 view, Source source, int64_t finger);
    void Move(engine::Vector2 view);
    void Release(engine::Vector2 view);

    engine::Input& m_input;
    PointerOverlay* m_overlay;
    ViewFit m_fit;
    Owner m_owner = Owner::None;
    Source m_source = Source::Mouse;
    int64_t m_finger = 0;
    engine::Vector2 m_last{0.0f};
};

}  // namespace cellstorm::app::desktop
