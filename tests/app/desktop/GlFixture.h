#pragma once
// An offscreen OpenGL window for drawing tests (SDL's offscreen video driver unless the
// environment picks another). Tests skip, saying why, only where no OpenGL context can be had.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/desktop/GlWindow.h"

namespace desktop_test {

/// Opens (once per test suite) a window of the given size; null with the reason when there is no GL.
inline std::unique_ptr<cellstorm::app::desktop::GlWindow> OpenTestWindow(int width, int height, std::string& why) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    auto window = std::make_unique<cellstorm::app::desktop::GlWindow>();
    if (!window->Open("Cellstorm test", width, height, false, why)) return nullptr;
    return window;
}

}  // namespace desktop_test
