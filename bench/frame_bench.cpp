// The desktop player's frame on the CPU: the world's update and the draw submission (building the
// batches, uploading instances, issuing the draws and the UI's draw lists), with 2,000 members.
// It draws through SDL's offscreen video driver (Mesa's llvmpipe), so the GPU side is software
// and not what is measured: the timer pauses while the frame is presented and finished.
//
//   BM_GameFrame   the shipped content's run scene with the crowd grown to 2,000 and running;
//   BM_SceneFrame  a bare world of 2,000 animated capsule members on a track: its tick and the
//                  renderer (the GL calls include llvmpipe's vertex work on this thread);
//   BM_BuildBatches  the same world, collecting the batches alone (no GL).
//
// Built with the desktop player (CELLSTORM_HAS_DESKTOP); without it the binary says so.

#include <benchmark/benchmark.h>

#ifdef CELLSTORM_HAS_DESKTOP

#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/common/GameSession.h"
#include "app/common/Options.h"
#include "app/desktop/DesktopPlayer.h"
#include "app/desktop/FrameBuilder.h"
#include "app/desktop/GlWindow.h"
#include "app/desktop/SceneRenderer.h"
#include "engine/anim/VertexAnimationPlayer.h"
#include "engine/camera/Camera.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/render/MeshRenderer.h"
#include "game/crowd/Crowd.h"

namespace {

using cellstorm::app::desktop::DesktopPlayer;
constexpr float kFrame = 1.0f / 60.0f;

void UseOffscreenDrivers() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

void BM_GameFrame(benchmark::State& state) {
    UseOffscreenDrivers();
    engine::Log::SetConsoleEnabled(false);
    const int target = static_cast<int>(state.range(0));
    auto dataDir = std::filesystem::temp_directory_path() / "cellstorm_frame_bench";
    std::filesystem::remove_all(dataDir);
    cellstorm::app::Options options;
    options.dataDir = dataDir;
    options.ads = "none";

    DesktopPlayer player;
    std::string error;
    bool noOpenGl = false;
    if (!player.Start(options, error, &noOpenGl)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    if (!crowd) {
        state.SkipWithError("the run scene has no crowd");
        return;
    }
    // Many joining streams at once, so the crowd grows in a few dozen frames.
    constexpr int kStreams = 100;
    int missing = target - crowd->MemberCount();
    for (int i = 0; i < kStreams && missing > 0; ++i)
        crowd->IncreaseMember(missing / kStreams + (i < missing % kStreams ? 1 : 0));
    for (int i = 0; i < 200 && crowd->MemberCount() < target; ++i) {
        player.Frame(kFrame);
        player.Present();
    }
    crowd->StartRun();
    for (int i = 0; i < 30; ++i) {
        player.Frame(kFrame);
        player.Present();
    }
    state.counters["members_at_start"] = crowd->MemberCount();

    const auto& stats = player.Stats();
    double world = 0, build = 0, scene = 0, ui = 0;
    for (auto _ : state) {
        player.Frame(kFrame);
        state.PauseTiming();
        world += stats.worldSeconds;
        build += stats.buildSeconds;
        scene += stats.sceneSeconds;
        ui += stats.uiSeconds;
        player.Present();
        glFinish();
        state.ResumeTiming();
    }
    // Milliseconds per frame of each part; scene_ms includes the software driver's vertex work.
    const double perFrame = 1000.0 / static_cast<double>(state.iterations());
    state.counters["world_ms"] = world * perFrame;
    state.counters["build_ms"] = build * perFrame;
    state.counters["scene_ms"] = scene * perFrame;
    state.counters["ui_ms"] = ui * perFrame;
    state.counters["members"] = crowd->MemberCount();
    state.counters["draws"] = stats.drawCalls;
    state.counters["instances"] = static_cast<double>(stats.instances);
    state.counters["triangles"] = static_cast<double>(stats.triangles);
    state.counters["ui"] = static_cast<double>(stats.uiElements);
}
// A fixed number of frames, four seconds of game. The track is narrower than a crowd of 2,000, so
// members fall off its edges meanwhile: the counters give the size at the start and the end.
BENCHMARK(BM_GameFrame)->Arg(2000)->Iterations(240)->Unit(benchmark::kMillisecond);

// A bare world: a track of 20 blocks and `members` capsule members playing their running clip.
struct SceneWorld {
    explicit SceneWorld(int members) {
        engine::WorldConfig config;
        config.screenWidth = 540;
        config.screenHeight = 960;
        world = std::make_unique<engine::World>(std::move(config));
        engine::GameObject* cameraObject = world->CreateGameObject("Main Camera");
        cameraObject->SetTag(engine::Camera::kMainCameraTag);
        cameraObject->transform().SetPosition({0, 14, -16});
        cameraObject->transform().SetRotation(engine::math::LookRotation({0, -0.6f, 1}));
        cameraObject->AddComponent<engine::Camera>();
        auto& materials = world->GetSubsystem<engine::MaterialLibrary>();
        for (int i = 0; i < 20; ++i) {
            auto* block = world->CreateGameObject("Block")->AddComponent<engine::MeshRenderer>();
            block->transform().SetPosition({0, -0.5f, i * 10.0f});
            block->size = {12, 1, 10};
            block->sharedMaterial = &materials.GetOrCreate("Track", {0.8f, 0.75f, 0.7f, 1});
        }
        centre = world->CreateGameObject("Crowd Centre");
        engine::Material& cell = materials.GetOrCreate("Cell", {0.95f, 0.3f, 0.35f, 1});
        for (int i = 0; i < members; ++i) {
            engine::GameObject* m = world->CreateGameObject("Member", &centre->transform());
            m->transform().SetLocalPosition({(i % 50) * 0.22f - 5.5f, 0.35f, (i / 50) * 0.22f});
            auto* r = m->AddComponent<engine::MeshRenderer>();
            r->shape = engine::PrimitiveShape::Capsule;
            r->size = {0.2f, 0.4f, 0.2f};
            r->sharedMaterial = &cell;
            auto* player = m->AddComponent<engine::VertexAnimationPlayer>();
            player->clips = {{"Running", 0.6f, true}};
            player->Play("Running");
        }
    }
    /// Moves the crowd on, so every member's matrix is recomputed as in a running level.
    void Step() {
        centre->transform().Translate({0, 0, 5.0f * kFrame});
        world->Tick(kFrame);
    }
    std::unique_ptr<engine::World> world;
    engine::GameObject* centre = nullptr;
};

// Collecting the batches alone (no GL): our share of the draw submission.
void BM_BuildBatches(benchmark::State& state) {
    SceneWorld scene(static_cast<int>(state.range(0)));
    cellstorm::app::desktop::FrameBuilder builder;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Step();
        state.ResumeTiming();
        benchmark::DoNotOptimize(builder.Build(*scene.world).instanceCount);
    }
    state.counters["instances"] = static_cast<double>(builder.Frame().instanceCount);
}
BENCHMARK(BM_BuildBatches)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_SceneFrame(benchmark::State& state) {
    UseOffscreenDrivers();
    cellstorm::app::desktop::GlWindow window;
    std::string error;
    if (!window.Open("frame bench", 540, 960, false, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    SceneWorld scene(static_cast<int>(state.range(0)));
    cellstorm::app::desktop::SceneRenderer renderer;
    cellstorm::app::desktop::FrameBuilder builder;
    auto fit = cellstorm::app::desktop::ViewFit::For(540, 960);
    for (auto _ : state) {
        scene.Step();
        renderer.Draw(builder.Build(*scene.world), fit);
        state.PauseTiming();
        window.Swap();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["draws"] = renderer.LastDrawCalls();
    state.counters["instances"] = static_cast<double>(builder.Frame().instanceCount);
    state.counters["triangles"] = static_cast<double>(renderer.LastTriangles());
}
BENCHMARK(BM_SceneFrame)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

#else

namespace {
void BM_DesktopFrameUnavailable(benchmark::State& state) {
    state.SkipWithError("built without the desktop player (link frame_bench with app_desktop)");
}
BENCHMARK(BM_DesktopFrameUnavailable);
}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP

BENCHMARK_MAIN();
