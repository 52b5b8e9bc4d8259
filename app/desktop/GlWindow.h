#pragma once
/// The SDL window with its OpenGL 3.3 core context.

#include <string>

#include <SDL.h>

namespace cellstorm::app::desktop {

class GlWindow {
public:
    GlWindow() = default;
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;
    ~GlWindow();

    /// Opens a resizable window of width × height points with a current GL context. vsync asks for
    /// swaps in step with the display (not every driver can). False with error set when there is no
    /// video or no OpenGL 3.3 (error then starts with "no OpenGL").
    bool Open(const std::string& title, int width, int height, bool vsync, std::string& error);

    SDL_Window* Handle() const { return m_window; }
    /// Window size in points and drawable size in pixels.
    void GetSizes(int& windowW, int& windowH, int& drawableW, int& drawableH) const;
    /// True when swaps wait for the display.
    bool HasVsync() const { return m_vsync; }
    void Swap();

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    bool m_vsync = false;
    bool m_videoInitialised = false;
};

}  // namespace cellstorm::app::desktop
