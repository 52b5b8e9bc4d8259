/*
 * Brings up SDL video, a window and an OpenGL context in that order, and takes them down in
 * reverse. Open returns at the first step that fails and leaves what it has already made in the
 * members, so the destructor cleans up after partial and complete starts alike. GetSizes and Swap
 * hand the window straight to SDL, so they need an Open that succeeded.
 */
#include "app/desktop/Gl.h"

#include "app/desktop/GlWindow.h"

#include "app/desktop/DriverAllocations.h"

namespace cellstorm::app::desktop {

GlWindow::~GlWindow() {
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    if (m_videoInitialised) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool GlWindow::Open(const std::string& title, int width, int height, bool vsync, std::string& error) {
    DriverAllocations driverStartUp;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no OpenGL: the video system does not start (") + SDL_GetError() + ")";
        return false;
    }
    // Set at once, so that a failure further down still shuts the video subsystem.
    m_videoInitialised = true;
#ifdef __EMSCRIPTEN__
    // WebGL 2.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
#endif
    // SDL reads the attributes when it creates the window and context, so they must all be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!m_window) {
        error = std::string("no OpenGL: cannot open a window (") + SDL_GetError() + ")";
        return false;
    }
    SDL_SetWindowMinimumSize(m_window, 90, 160);
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        error = std::string("no OpenGL: no 3.3 core context (") + SDL_GetError() + ")";
        return false;
    }
    SDL_GL_MakeCurrent(m_window, m_context);
#ifndef __EMSCRIPTEN__
    // epoxy reports ten times the major version plus the minor, so 3.3 gives 33. It asks the
    // current context, hence the place after SDL_GL_MakeCurrent.
    if (epoxy_gl_version() < 33) {
        error = "no OpenGL: the context is older than 3.3";
        return false;
    }
#endif
    // SDL returns 0 on success, so m_vsync holds only when vsync was both asked for and accepted.
    m_vsync = vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!m_vsync) SDL_GL_SetSwapInterval(0);
    return true;
}

void GlWindow::GetSizes(int& windowW, int& windowH, int& drawableW, int& drawableH) const {
    SDL_GetWindowSize(m_window, &windowW, &windowH);
    SDL_GL_GetDrawableSize(m_window, &drawableW, &drawableH);
}

void GlWindow::Swap() { SDL_GL_SwapWindow(m_window); }

}  // namespace cellstorm::app::desktop
