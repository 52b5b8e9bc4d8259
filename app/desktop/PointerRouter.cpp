/*
 * Reduces SDL mouse and touch events to one pointer with a press, moves and a release. Handle
 * converts positions to view pixels and checks that an event belongs to the touch in progress.
 * Press picks an owner, the overlay or the game's input, and Move and Release then go to that
 * owner alone. The owner doubles as the held flag, so a stray move, release or Cancel does nothing
 * while it is None.
 */
#include "app/desktop/PointerRouter.h"

#include "engine/core/Input.h"

namespace cellstorm::app::desktop {

bool PointerRouter::Handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            // A touch also arrives as finger events, so accepting SDL's mouse copy of it would
            // feed the same touch in twice.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return true;
            if (m_owner == Owner::None) {
                Press(m_fit.WindowPointToView({static_cast<float>(event.button.x), static_cast<float>(event.button.y)}),
                      Source::Mouse, 0);
            }
            return true;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) return true;
            if (m_owner != Owner::None && m_source == Source::Mouse) {
                Move(m_fit.WindowPointToView({static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)}));
            }
            return true;
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return true;
            if (m_owner != Owner::None && m_source == Source::Mouse) {
                Release(m_fit.WindowPointToView({static_cast<float>(event.button.x), static_cast<float>(event.button.y)}));
            }
            return true;
        case SDL_FINGERDOWN:
            if (m_owner == Owner::None) {
                Press(m_fit.NormalizedToView({event.tfinger.x, event.tfinger.y}), Source::Finger,
                      static_cast<int64_t>(event.tfinger.fingerId));
            }
            return true;
        case SDL_FINGERMOTION:
            // Another finger's id fails this match, so its motion cannot drag the pointer; it
            // needs a new down event after the first touch ends to take over.
            if (m_owner != Owner::None && m_source == Source::Finger &&
                m_finger == static_cast<int64_t>(event.tfinger.fingerId)) {
                Move(m_fit.NormalizedToView({event.tfinger.x, event.tfinger.y}));
            }
            return true;
        case SDL_FINGERUP:
            if (m_owner != Owner::None && m_source == Source::Finger &&
                m_finger == static_cast<int64_t>(event.tfinger.fingerId)) {
                Release(m_fit.NormalizedToView({event.tfinger.x, event.tfinger.y}));
            }
            return true;
        default:
            return false;
    }
}

void PointerRouter::Cancel() {
    if (m_owner != Owner::None) Release(m_last);
}

void PointerRouter::Press(engine::Vector2 view, Source source, int64_t finger) {
    // Only the press is tested against the view: a drag that leaves it still gets its moves and
    // its release.
    if (!m_fit.Contains(view)) return;
    m_source = source;
    m_finger = finger;
    m_last = view;
    if (m_overlay && m_overlay->OnPress(view)) {
        m_owner = Owner::Overlay;
        return;
    }
    m_owner = Owner::Game;
    m_input.PushPointerDown(view);
}

void PointerRouter::Move(engine::Vector2 view) {
    m_last = view;
    if (m_owner == Owner::Overlay) {
        m_overlay->OnMove(view);
    } else {
        m_input.PushPointerMove(view);
    }
}

void PointerRouter::Release(engine::Vector2 view) {
    Owner owner = m_owner;
    // Cleared before the callback, so IsHeld is already false inside it and a Cancel made from
    // there cannot release twice.
    m_owner = Owner::None;
    m_last = view;
    if (owner == Owner::Overlay) {
        m_overlay->OnRelease(view);
    } else {
        m_input.PushPointerUp(view);
    }
}

}  // namespace cellstorm::app::desktop
