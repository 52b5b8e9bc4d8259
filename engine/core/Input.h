#pragma once
/// The primary pointer (mouse or one finger) and the screen, in pixels with y growing upwards.

#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Input {
public:
    // Front-end side: queue what happened since the last frame.
    void PushPointerDown(Vector2 pixels);
    void PushPointerMove(Vector2 pixels);
    void PushPointerUp(Vector2 pixels);
    void SetScreenSize(int widthPixels, int heightPixels);

    /// Applies the queued events; called by the world at the start of every frame.
    void BeginFrame();

    // Game side. A touch that the UI took (a press on a control) is invisible here.
    /// The pointer went down this frame.
    bool GetPointerDown() const { return m_pressed && !m_captured; }
    /// The pointer is down (or went down this frame).
    bool GetPointer() const { return m_held && !m_captured; }
    /// The pointer went up this frame.
    bool GetPointerUp() const { return m_released && !m_captured; }
    /// Latest pointer position in pixels, origin bottom-left.
    Vector2 GetPointerPosition() const { return m_position; }
    int ScreenWidth() const { return m_screenWidth; }
    int ScreenHeight() const { return m_screenHeight; }

    // UI side.
    /// The raw state, before UI capture.
    bool RawPointerDown() const { return m_pressed; }
    bool RawPointer() const { return m_held; }
    bool RawPointerUp() const { return m_released; }
    /// Takes the current touch away from the game until it is released.
    void CaptureCurrentTouch() {
        m_captured = true;
        if (m_released) m_releaseCapturePending = true;
    }
    bool IsTouchCaptured() const { return m_captured; }

private:
    enum class Kind { Down, Move, Up };
    struct Event {
        Kind kind;
        Vector2 position;
    };
    std::vector<Event> m_queue;
    bool m_down = false;
    bool m_pressed = false, m_held = false, m_released = false;
    bool m_captured = false, m_releaseCapturePending = false;
    Vector2 m_position{0.0f};
    int m_screenWidth = 1080, m_screenHeight = 1920;
};

}  // namespace engine
