/*
 * Queues pointer events as they arrive; BeginFrame folds them into one position and the frame's
 * pressed, held and released flags.
 */
#include "engine/core/Input.h"

namespace engine {

void Input::PushPointerDown(Vector2 p) { m_queue.push_back({Kind::Down, p}); }
void Input::PushPointerMove(Vector2 p) { m_queue.push_back({Kind::Move, p}); }
void Input::PushPointerUp(Vector2 p) { m_queue.push_back({Kind::Up, p}); }

void Input::SetScreenSize(int w, int h) {
    m_screenWidth = w > 0 ? w : 1;
    m_screenHeight = h > 0 ? h : 1;
}

void Input::BeginFrame() {
    // A capture lasts through the frame of its release, then ends.
    if (m_releaseCapturePending) {
        m_captured = false;
        m_releaseCapturePending = false;
    }
    m_pressed = m_released = false;
    for (const Event& e : m_queue) {
        m_position = e.position;
        // Only a change of state counts, so a second Down while already down moves the position
        // without a new press.
        if (e.kind == Kind::Down && !m_down) {
            m_down = true;
            m_pressed = true;
            m_captured = false;
        } else if (e.kind == Kind::Up && m_down) {
            m_down = false;
            m_released = true;
        }
    }
    m_queue.clear();
    // A tap queued whole leaves m_down false, yet still reads as held for this frame.
    m_held = m_down || m_pressed;
    if (m_released && m_captured) m_releaseCapturePending = true;
}

}  // namespace engine
