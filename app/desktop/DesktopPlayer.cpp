/*
 * Plays the game in a window by tying the session, the scene renderer, the ImGui-drawn UI and the
 * audio and haptic outputs together in one Impl. Start builds them in dependency order and must
 * succeed before Frame, Run or Session is used, because those dereference the session and the
 * router unchecked. Frame takes in the window's size and events, advances the world and draws into
 * the back buffer; Present swaps it, which leaves room for Capture in between. One ViewFit serves
 * pointer input, scene and UI, so they agree on where the view lies. Run repeats this and picks
 * the time step.
 */
#include "app/desktop/Gl.h"

#include "app/desktop/DesktopPlayer.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "app/common/GameSession.h"
#include "app/headless/Bot.h"
#include "app/desktop/AdOverlay.h"
#include "app/desktop/AudioOutput.h"
#include "app/desktop/DeviceVibration.h"
#include "app/desktop/DriverAllocations.h"
#include "app/desktop/FontSet.h"
#include "app/desktop/FrameBuilder.h"
#include "app/desktop/GlWindow.h"
#include "app/desktop/HapticPulse.h"
#include "app/desktop/PointerRouter.h"
#include "app/desktop/SceneRenderer.h"
#include "app/desktop/UiPainter.h"
#include "engine/audio/Haptics.h"
#include "engine/audio/SoundService.h"
#include "engine/camera/Camera.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/ui/UiSystem.h"

namespace cellstorm::app {

namespace desktop {

namespace {
constexpr float kScreenshotStep = 1.0f / 60.0f;
constexpr double kPacedFrame = 1.0 / 60.0;
using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
}  // namespace

struct DesktopPlayer::Impl {
    // Declared in the order they are needed; destroyed the other way round (the GL context last).
    Options options;
    GlWindow window;
    bool imguiReady = false;
    // The pointers stay null until Start reaches them, which is why UpdateFit and the destructor
    // test before use.
    std::unique_ptr<SceneRenderer> renderer;
    FontSet fonts;
    UiPainter painter{fonts};
    FrameBuilder builder;
    std::unique_ptr<GameSession> session;
    std::unique_ptr<Bot> bot;
    std::unique_ptr<AdOverlay> overlay;
    std::unique_ptr<PointerRouter> router;
    AudioOutput audio;
    HapticPulse pulse;
    ViewFit fit;
    FrameStats stats;
    bool closed = false;
    bool firstFrame = true;

    // The haptics backend is a lambda that points into this Impl, so it is cleared first. ImGui's
    // GL objects are released here in the body because members, the window among them, are
    // destroyed only afterwards.
    ~Impl() {
        // A session whose start failed early (a missing or invalid scenario) has no world.
        if (session && session->HasWorld()) session->World().GetSubsystem<engine::HapticsService>().SetBackend(nullptr);
        if (imguiReady) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui::DestroyContext();
        }
    }

    void UpdateFit() {
        int ww = 0, wh = 0, dw = 0, dh = 0;
        window.GetSizes(ww, wh, dw, dh);
        fit = ViewFit::For(ww, wh, dw, dh);
        if (router) router->SetFit(fit);
        if (overlay) overlay->SetViewSize(fit.width, fit.height);
    }

    void PumpEvents() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                closed = true;
            } else if (e.type == SDL_WINDOWEVENT) {
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
                    UpdateFit();
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // After focus moves away, the release of a held button or finger may never
                    // arrive, so the press is cancelled now.
                    router->Cancel();
                } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    closed = true;
                }
            } else {
                router->Handle(e);
            }
        }
    }

    void Draw() {
        engine::World& world = session->World();
        Clock::time_point t0 = Clock::now();
        const RenderFrame& frame = builder.Build(world);
        Clock::time_point t1 = Clock::now();
        renderer->Draw(frame, fit);
        Clock::time_point t2 = Clock::now();

        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(static_cast<float>(fit.drawableWidth), static_cast<float>(fit.drawableHeight));
        // ImGui expects a positive time step, but the world's can be zero, so 1/60 s stands in.
        io.DeltaTime = world.GetTime().unscaledDeltaTime > 0 ? world.GetTime().unscaledDeltaTime : kScreenshotStep;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        // View coordinates run upwards and ImGui's downwards: the view's (0, height) becomes the
        // clip's minimum corner and (width, 0) its maximum. The clip keeps the UI off the
        // letterbox bars.
        engine::Vector2 top = fit.ViewToDrawTopDown({0, static_cast<float>(fit.height)});
        engine::Vector2 bottom = fit.ViewToDrawTopDown({static_cast<float>(fit.width), 0});
        ImDrawList* ui = ImGui::GetBackgroundDrawList();
        ui->PushClipRect(ImVec2(top.x, top.y), ImVec2(bottom.x, bottom.y));
        painter.Paint(world, *ui, fit);
        ui->PopClipRect();
        // ImGui draws the foreground list after the background one, so the glow covers the game's
        // UI and the ads overlay, added last, covers both.
        ImDrawList* over = ImGui::GetForegroundDrawList();
        over->PushClipRect(ImVec2(top.x, top.y), ImVec2(bottom.x, bottom.y));
        pulse.Draw(*over, fit, world.GetTime().unscaledTime);
        overlay->Draw(*over, fonts, fit);
        over->PopClipRect();
        ImGui::Render();
        {
            // The UI renderer's first frame finishes the driver's start-up (see DriverAllocations).
            std::optional<DriverAllocations> driverStartUp;
            // The optional carries the guard past this condition to the end of the block, so it
            // spans the render call. On later frames it stays empty and allocations are counted
            // again.
            if (firstFrame) driverStartUp.emplace();
            firstFrame = false;
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        }
        Clock::time_point t3 = Clock::now();

        stats.drawCalls = renderer->LastDrawCalls();
        stats.instances = frame.instanceCount;
        stats.triangles = renderer->LastTriangles();
        stats.uiElements = painter.LastElementCount();
        stats.buildSeconds = Seconds(t1 - t0);
        stats.sceneSeconds = Seconds(t2 - t1);
        stats.uiSeconds = Seconds(t3 - t2);
    }
};

DesktopPlayer::DesktopPlayer() : m_impl(std::make_unique<Impl>()) {}
DesktopPlayer::~DesktopPlayer() = default;

// Builds the window, the renderers, the session and then whatever needs the world. A failure
// returns at once with error set and leaves the parts made so far for the destructor.
bool DesktopPlayer::Start(const Options& options, std::string& error, bool* noOpenGl) {
    Impl& p = *m_impl;
    p.options = options;
    const bool screenshot = !options.screenshotFile.empty();
    if (noOpenGl) *noOpenGl = false;
    if (!p.window.Open("Cellstorm", options.width, options.height, !screenshot, error)) {
        // Only a message that begins with the words counts: "no OpenGL: x" sets the flag, while
        // the same words later in a message do not.
        if (noOpenGl) *noOpenGl = error.rfind("no OpenGL", 0) == 0;
        return false;
    }
    try {
        p.renderer = std::make_unique<SceneRenderer>();
    } catch (const std::exception& e) {
        error = std::string("no OpenGL: ") + e.what();
        if (noOpenGl) *noOpenGl = true;
        return false;
    }
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // A null name stops ImGui from writing its settings file into the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    p.fonts.Load();
    bool uiRenderer = false;
    {
        DriverAllocations driverStartUp;
        uiRenderer = ImGui_ImplOpenGL3_Init(kGlslVersion);
    }
    if (!uiRenderer) {
        // imguiReady is still false, so the destructor will not destroy this context; it has to go
        // here.
        ImGui::DestroyContext();
        error = "no OpenGL: the UI renderer does not start";
        if (noOpenGl) *noOpenGl = true;
        return false;
    }
    p.imguiReady = true;

    p.session = std::make_unique<GameSession>();
    // With the autopilot at the controls the world runs as the headless runner's does (simulated
    // wall clock, self-closing ads), so a bot plays the same game in a window as without one.
    if (!p.session->Start(options, /*headless=*/options.bot, error)) return false;
    engine::World& world = p.session->World();

    if (options.bot) p.bot = std::make_unique<Bot>(*p.session, options.seed);
    // The router is handed the overlay, so the overlay comes first, and UpdateFit runs once both
    // exist so that both receive the size.
    p.overlay = std::make_unique<AdOverlay>(p.session->Ads());
    p.router = std::make_unique<PointerRouter>(world.GetInput(), p.overlay.get());
    p.UpdateFit();
    world.GetInput().SetScreenSize(p.fit.width, p.fit.height);

    // World-space canvases without a camera of their own are seen through the main camera.
    auto& ui = world.GetSubsystem<engine::ui::UiSystem>();
    if (!ui.GetDefaultWorldCamera()) {
        // The main camera is looked up on each call rather than captured, so a change of camera
        // takes effect at once.
        ui.SetDefaultWorldCamera([w = &world](const engine::Vector3& point) {
            engine::Camera* camera = engine::Camera::Main(*w);
            return camera ? camera->WorldToScreenPoint(point) : engine::Vector3(0, 0, -1);
        });
    }
    // A sound device that does not open is no error: the sound service is left unattached and the
    // game starts anyway.
    if (p.audio.Open()) p.audio.Attach(world.GetSubsystem<engine::SoundService>());
    world.GetSubsystem<engine::HapticsService>().SetBackend(
        [&p, w = &world](engine::HapticType type) {
            // The glow is stamped with unscaled world time, the same clock Draw later passes to
            // it, so the two can be compared.
            if (!DeviceVibrate(type)) p.pulse.Trigger(type, w->GetTime().unscaledTime);
        });
    return true;
}

bool DesktopPlayer::Frame(float dt) {
    Impl& p = *m_impl;
    // The fit is refreshed before the events so that pointer positions map through the current
    // size. A resize among those events updates it again, so the screen size is handed to the
    // world only after the pump.
    p.UpdateFit();
    p.PumpEvents();
    if (p.closed) return false;
    p.session->World().GetInput().SetScreenSize(p.fit.width, p.fit.height);
    Clock::time_point start = Clock::now();
    Advance(dt);
    p.stats.worldSeconds = Seconds(Clock::now() - start);
    p.Draw();
    return true;
}

void DesktopPlayer::Advance(float dt) {
    Impl& p = *m_impl;
    // The bot acts first so that its input is in place for the session frame that follows.
    if (p.bot) p.bot->Update();
    p.session->Frame(dt);
}

RgbImage DesktopPlayer::Capture() const {
    return ReadBackBuffer(m_impl->fit.drawableWidth, m_impl->fit.drawableHeight);
}

void DesktopPlayer::Present() { m_impl->window.Swap(); }

int DesktopPlayer::Run() {
    Impl& p = *m_impl;
    const bool screenshot = !p.options.screenshotFile.empty();
    // Zero or negative counts still give one frame. With 3, the first two are presented and the
    // third is captured before any swap, since a swap leaves the back buffer's contents undefined.
    const int frames = std::max(p.options.frames, 1);
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    uint64_t last = SDL_GetPerformanceCounter();
    // Screenshots and the autopilot step the game at a fixed rate, as the headless runner does.
    const float fixedDt = p.options.bot ? 1.0f / static_cast<float>(p.options.fps) : kScreenshotStep;
    // Nothing has been measured before the first frame, so it takes the fixed step in every mode.
    float dt = fixedDt;
    for (int frame = 1;; ++frame) {
        if (!Frame(dt)) return 0;
        if (p.options.levels && static_cast<int>(p.session->LevelEnds().size()) >= *p.options.levels) return 0;
        if (screenshot && frame >= frames) {
            std::string error;
            if (!WritePng(p.options.screenshotFile, Capture(), error)) {
                std::fprintf(stderr, "cellstorm: %s\n", error.c_str());
                return 1;
            }
            return 0;
        }
        Present();
        if (p.options.seconds && p.session->Elapsed() >= *p.options.seconds) return 0;
        // Skipping the rest leaves dt at its fixed value and does no waiting, so the picture does
        // not depend on the machine's speed.
        if (screenshot) continue;
        uint64_t now = SDL_GetPerformanceCounter();
        double elapsed = static_cast<double>(now - last) / frequency;
        // Without vsync the loop sleeps off the rest of 1/60 s: after 10 ms about 6.67 ms remain,
        // truncated to a 6 ms delay. The time is then measured again because SDL_Delay can
        // oversleep, and dt must cover the real interval.
        if (!p.window.HasVsync() && elapsed < kPacedFrame) {
            SDL_Delay(static_cast<uint32_t>((kPacedFrame - elapsed) * 1000.0));
            now = SDL_GetPerformanceCounter();
            elapsed = static_cast<double>(now - last) / frequency;
        }
        last = now;
        // For the bot the clock only paces the loop. Its step stays fixed, so a slow machine slows
        // the game down without altering its steps.
        dt = p.options.bot ? fixedDt : static_cast<float>(elapsed);
    }
}

GameSession& DesktopPlayer::Session() { return *m_impl->session; }
const UiPainter& DesktopPlayer::Painter() const { return m_impl->painter; }
const ViewFit& DesktopPlayer::Fit() const { return m_impl->fit; }
const DesktopPlayer::FrameStats& DesktopPlayer::Stats() const { return m_impl->stats; }

}  // namespace desktop

int RunDesktop(const Options& options) {
    desktop::DesktopPlayer player;
    std::string error;
    if (!player.Start(options, error)) {
        std::fprintf(stderr, "cellstorm: %s\n", error.c_str());
        return 1;
    }
    return player.Run();
}

}  // namespace cellstorm::app
