#pragma once
/// The desktop player: the game in a portrait window, played with the mouse or a finger.
///
/// Each frame: window events (the pointer goes to the ads overlay first, then to the world's
/// input, in pixels of the letterboxed 9:16 view), one session frame of the real elapsed time,
/// then drawing: the 3D scene, the UI model, the stand-in ads and the haptic glow.
/// With --screenshot the frames are fixed steps of 1/60 s and the last one is saved as a PNG.

#include <memory>
#include <string>

#include "app/common/Options.h"
#include "app/desktop/Screenshot.h"
#include "app/desktop/ViewFit.h"

namespace cellstorm::app {

class GameSession;

/// Runs the desktop player until its window closes (or the screenshot is written); returns the
/// process exit code.
int RunDesktop(const Options& options);

namespace desktop {

class UiPainter;

class DesktopPlayer {
public:
    /// What the last frame drew and where its time went (wall-clock seconds of this thread), for
    /// the frame benchmark. The scene's draw time includes whatever the GL driver does inside the
    /// calls (a software driver transforms the vertices there).
    struct FrameStats {
        int drawCalls = 0;
        size_t instances = 0;
        size_t triangles = 0;
        size_t uiElements = 0;
        double worldSeconds = 0;  ///< input, the session's frame and the world's tick
        double buildSeconds = 0;  ///< collecting the batches
        double sceneSeconds = 0;  ///< the 3D draw calls
        double uiSeconds = 0;     ///< the UI's draw lists and their draw calls
    };

    DesktopPlayer();
    ~DesktopPlayer();
    DesktopPlayer(const DesktopPlayer&) = delete;
    DesktopPlayer& operator=(const DesktopPlayer&) = delete;

    /// Opens the window and starts the game. False with error set when it cannot; noOpenGl tells
    /// whether the reason is that no OpenGL context could be had.
    bool Start(const Options& options, std::string& error, bool* noOpenGl = nullptr);
    /// Handles the window's events, advances the game by dt real seconds and draws, without
    /// presenting. False once the window has been closed.
    bool Frame(float dt);
    /// One frame of the game alone (the autopilot's input, when it plays, and the session's frame),
    /// without events or drawing: a page that plays faster than real time runs several per drawn frame.
    void Advance(float dt);
    /// The picture drawn by the last Frame (read before Present).
    RgbImage Capture() const;
    /// Shows the drawn frame.
    void Present();
    /// Frames until the window closes, at the display's pace (or about 60 Hz without vsync).
    int Run();

    GameSession& Session();
    /// What the UI painter drew in the last frame (its labels and where they went).
    const UiPainter& Painter() const;
    const ViewFit& Fit() const;
    const FrameStats& Stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace desktop
}  // namespace cellstorm::app
