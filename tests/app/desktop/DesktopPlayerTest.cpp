// Built into the desktop test binary only (it links app_desktop, which defines this).
#ifdef CELLSTORM_HAS_DESKTOP

#include <gtest/gtest.h>

#include <SDL.h>
#include <stb_image.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/common/GameSession.h"
#include "app/desktop/DesktopPlayer.h"
#include "engine/camera/Camera.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "game/crowd/Crowd.h"

using namespace cellstorm::app;
using cellstorm::app::desktop::DesktopPlayer;
using cellstorm::app::desktop::RgbImage;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::filesystem::path FreshDir(const std::string& name) {
    // Named by the process too: a test's death-test children and other runs of the suite at the
    // same time must not empty each other's folder while a player holds it.
    auto dir = std::filesystem::temp_directory_path() / ("cellstorm_desktop_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

Options PlayerOptions(const std::string& name) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Options o;
    o.dataDir = FreshDir(name);
    o.seed = 1;
    return o;
}

// True when a pixel shows a surface of this colour: lit, shaded or fogged a little, but of the same
// hue (its direction in colour space) and not in deep shadow.
bool LooksLike(const uint8_t* pixel, const engine::Color& c) {
    engine::Vector3 p(pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f), want(c.r, c.g, c.b);
    if (glm::length(p) < 0.15f || glm::length(want) < 1e-3f) return false;
    return glm::dot(glm::normalize(p), glm::normalize(want)) > 0.985f;
}

// Samples where the camera sees each member (the centre of its renderer's bounds) and counts those
// whose pixel, or one right next to it, has the crowd's colour.
struct CrowdSample {
    int onScreen = 0;
    int matching = 0;
};
CrowdSample SampleCrowd(DesktopPlayer& player, const RgbImage& image) {
    CrowdSample s;
    engine::World& world = player.Session().World();
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    engine::Camera* camera = engine::Camera::Main(world);
    if (!crowd || !camera || !crowd->playerMaterial) return s;
    const engine::Color color = crowd->playerMaterial->GetColor();
    const auto& fit = player.Fit();
    for (const auto& ref : crowd->members) {
        engine::GameObject* member = ref.Get();
        if (!member) continue;
        auto* renderer = member->GetComponentInChildren<engine::MeshRenderer>();
        engine::Vector3 at = camera->WorldToScreenPoint(renderer ? renderer->GetBounds().center : member->transform().GetPosition());
        if (at.z <= 0 || at.x < 2 || at.y < 2 || at.x > fit.width - 3 || at.y > fit.height - 3) continue;
        ++s.onScreen;
        int x = fit.x + static_cast<int>(at.x), y = fit.drawableHeight - 1 - (fit.y + static_cast<int>(at.y));
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy) {
            for (int dx = -1; dx <= 1 && !found; ++dx) found = LooksLike(image.At(x + dx, y + dy), color);
        }
        s.matching += found;
    }
    return s;
}

void Keep(const RgbImage& image, const std::string& name) {
    std::string error;
    auto file = std::filesystem::temp_directory_path() / name;
    if (cellstorm::app::desktop::WritePng(file, image, error)) std::printf("picture: %s\n", file.c_str());
}

class DesktopPlayerTest : public ::testing::Test {
protected:
    // Starts the player, or says why the test cannot run.
    bool Start(const Options& options) {
        player = std::make_unique<DesktopPlayer>();
        std::string error;
        bool noOpenGl = false;
        if (player->Start(options, error, &noOpenGl)) return true;
        if (noOpenGl) {
            skipReason = error;
        } else {
            ADD_FAILURE() << "the desktop player does not start: " << error;
        }
        return false;
    }
    // Draws frames; the last one stays unpresented so it can be read.
    RgbImage RunFrames(int frames) {
        for (int i = 0; i < frames - 1; ++i) {
            EXPECT_TRUE(player->Frame(kFrame));
            player->Present();
        }
        EXPECT_TRUE(player->Frame(kFrame));
        return player->Capture();
    }
    void ClickWindowAt(int x, int y) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = y;
            SDL_PushEvent(&e);
            player->Frame(kFrame);
            player->Present();
        }
    }

    std::unique_ptr<DesktopPlayer> player;
    std::string skipReason;
};

TEST_F(DesktopPlayerTest, TheMenuShowsTheWaitingCrowdInItsColour) {
    if (!Start(PlayerOptions("menu"))) {
        if (!skipReason.empty()) GTEST_SKIP() << "no OpenGL context: " << skipReason;
        return;
    }
    RgbImage image = RunFrames(40);
    Keep(image, "cellstorm_menu.png");
    EXPECT_EQ(image.width, 540);
    EXPECT_EQ(image.height, 960);
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    ASSERT_NE(crowd, nullptr);
    ASSERT_GT(crowd->MemberCount(), 0) << "a crowd waits at the start";
    EXPECT_EQ(crowd->crowdState, Core::CrowdState::Ready);
    CrowdSample s = SampleCrowd(*player, image);
    EXPECT_GT(s.onScreen, 0) << "the camera sees the crowd";
    EXPECT_GT(s.matching * 2, s.onScreen) << s.matching << " of " << s.onScreen << " members show the crowd's colour";
    EXPECT_GT(player->Stats().uiElements, 0u) << "the menu is drawn";
    // The top-left corner is sky, not crowd.
    EXPECT_FALSE(LooksLike(image.At(3, 3), crowd->playerMaterial->GetColor()));
}

TEST_F(DesktopPlayerTest, ARunningLevelKeepsTheCrowdInViewAndInColour) {
    if (!Start(PlayerOptions("level"))) {
        if (!skipReason.empty()) GTEST_SKIP() << "no OpenGL context: " << skipReason;
        return;
    }
    RunFrames(20);
    player->Present();
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    ASSERT_NE(crowd, nullptr);
    const float startZ = crowd->playerCenter->transform().GetPosition().z;
    // A tap in the middle of the lower half, as a player starts a run.
    ClickWindowAt(270, 700);
    RgbImage image = RunFrames(90);
    Keep(image, "cellstorm_level.png");
    EXPECT_EQ(crowd->crowdState, Core::CrowdState::Running) << "the tap started the run";
    EXPECT_GT(crowd->playerCenter->transform().GetPosition().z, startZ + 3.0f) << "the crowd runs forward";
    CrowdSample s = SampleCrowd(*player, image);
    EXPECT_GT(s.onScreen, 0) << "the camera follows the crowd";
    EXPECT_GT(s.matching * 2, s.onScreen) << s.matching << " of " << s.onScreen << " members show the crowd's colour";
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(DesktopPlayerTest, TheScreenshotFlagWritesTheSamePictureEveryTime) {
    // Probe for OpenGL first, so a machine without it skips instead of failing.
    if (!Start(PlayerOptions("shot_probe"))) {
        if (!skipReason.empty()) GTEST_SKIP() << "no OpenGL context: " << skipReason;
        return;
    }
    player.reset();
    // Each run is a fresh process, as `cellstorm --screenshot` is: same seed, same frames, same
    // picture. The child processes re-run this test up to their own run, so the folders are named
    // by a token they inherit and only the first process creates it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("CELLSTORM_SHOT_TOKEN", std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()).c_str(), 0);
    const std::string token = std::getenv("CELLSTORM_SHOT_TOKEN");
    std::vector<std::vector<uint8_t>> files;
    for (const char* run : {"a", "b"}) {
        Options o;
        o.dataDir = std::filesystem::temp_directory_path() / ("cellstorm_desktop_shot_" + token) / run;
        std::filesystem::create_directories(o.dataDir);
        o.seed = 1;
        o.screenshotFile = o.dataDir / "shot.png";
        o.frames = 12;
        o.width = 360;
        o.height = 700;
        EXPECT_EXIT(std::exit(RunDesktop(o)), ::testing::ExitedWithCode(0), "");
        int w = 0, h = 0, n = 0;
        unsigned char* pixels = stbi_load(o.screenshotFile.c_str(), &w, &h, &n, 3);
        ASSERT_NE(pixels, nullptr) << o.screenshotFile;
        stbi_image_free(pixels);
        EXPECT_EQ(w, 360);
        EXPECT_EQ(h, 700) << "the whole window, bars included";
        files.push_back(ReadFile(o.screenshotFile));
    }
    EXPECT_TRUE(files[0] == files[1]) << "two runs drew different pictures";
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("cellstorm_desktop_shot_" + token));
}

// A scenario that is missing or does not parse ends the player before a world exists: its message
// and exit code 1, not a crash while the half-started player is taken down.
TEST(DesktopPlayerStart, AMissingOrInvalidScenarioExitsWithItsMessageAndCode1) {
    // A fresh process for each run: forking a process that has drawn with OpenGL is not safe.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Options o = PlayerOptions("scenario");
    {
        std::ofstream bad(o.dataDir / "bad.json");
        bad << "{ \"events\": [ { \"at\": \"soon\" } ] }";
    }
    o.seconds = 1.0;
    o.scenarioFile = o.dataDir / "missing.json";
    EXPECT_EXIT(std::exit(RunDesktop(o)), ::testing::ExitedWithCode(1), "missing\\.json");
    o.scenarioFile = o.dataDir / "bad.json";
    EXPECT_EXIT(std::exit(RunDesktop(o)), ::testing::ExitedWithCode(1), "bad\\.json");
}

}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP
