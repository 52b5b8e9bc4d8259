// Built into the desktop test binary only (it links app_desktop, which defines this).
#ifdef CELLSTORM_HAS_DESKTOP

// Every level's look keeps the player's crowd and the enemy cells distinct from the track: each
// theme is drawn offscreen as the run camera sees it, and the contrast ratio (WCAG 2 relative
// luminance) between the cells' pixels and the track's pixels behind them is at least 3:1.
// With CELLSTORM_THEME_TABLE=FILE the figures are also written there as a Markdown table.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/desktop/FrameBuilder.h"
#include "app/desktop/SceneRenderer.h"
#include "app/desktop/Screenshot.h"
#include "engine/EngineTypes.h"
#include "engine/content/Library.h"
#include "engine/content/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/level/Level.h"
#include "tests/app/desktop/DesktopFixture.h"
#include "tests/app/desktop/GlFixture.h"

using namespace cellstorm::app::desktop;

namespace {

// WCAG 2: an sRGB byte to linear light, and relative luminance.
double Linear(uint8_t v) {
    double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(const uint8_t* p) {
    return 0.2126 * Linear(p[0]) + 0.7152 * Linear(p[1]) + 0.0722 * Linear(p[2]);
}
double Contrast(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

const char* ThemeName(Core::BackgroundView view) {
    static const char* const kNames[] = {"WaterGreen",    "WaterRed", "Bubbles",
                                         "CristalStones", "Spike",    "WireFrame"};
    const auto i = static_cast<size_t>(view);
    return i < std::size(kNames) ? kNames[i] : "?";
}

std::string Hex(const uint8_t* p) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", p[0], p[1], p[2]);
    return text;
}

class ThemeContrastTest : public desktop_test::DesktopWorldTest {
protected:
    static void SetUpTestSuite() { s_window = desktop_test::OpenTestWindow(540, 960, s_why); }
    static void TearDownTestSuite() { s_window.reset(); }

    void SetUp() override {
        if (!s_window) GTEST_SKIP() << "no OpenGL context for drawing tests: " << s_why;
        int ww, wh, dw, dh;
        s_window->GetSizes(ww, wh, dw, dh);
        fit = ViewFit::For(ww, wh, dw, dh);
        world.GetInput().SetScreenSize(fit.width, fit.height);
        renderer = std::make_unique<SceneRenderer>();
    }

    RgbImage Draw() {
        renderer->Draw(builder.Build(world), fit);
        RgbImage image = ReadBackBuffer(fit.drawableWidth, fit.drawableHeight);
        s_window->Swap();
        return image;
    }

    // Mean luminance of the pixels where `with` differs from `without` (the cells), and of the
    // same pixels in `without` (the track behind them); the cells' mean colour for the table.
    struct Measure {
        double cells = 0, track = 0;
        size_t pixels = 0;
        uint8_t cellColor[3] = {0, 0, 0}, trackColor[3] = {0, 0, 0};
    };
    static Measure Compare(const RgbImage& with, const RgbImage& without) {
        Measure m;
        double sums[6] = {0, 0, 0, 0, 0, 0};
        for (int y = 0; y < with.height; ++y) {
            for (int x = 0; x < with.width; ++x) {
                const uint8_t* a = with.At(x, y);
                const uint8_t* b = without.At(x, y);
                if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 24) continue;
                m.cells += Luminance(a);
                m.track += Luminance(b);
                for (int c = 0; c < 3; ++c) {
                    sums[c] += a[c];
                    sums[3 + c] += b[c];
                }
                ++m.pixels;
            }
        }
        if (m.pixels == 0) return m;
        m.cells /= static_cast<double>(m.pixels);
        m.track /= static_cast<double>(m.pixels);
        for (int c = 0; c < 3; ++c) {
            m.cellColor[c] = static_cast<uint8_t>(sums[c] / static_cast<double>(m.pixels) + 0.5);
            m.trackColor[c] = static_cast<uint8_t>(sums[3 + c] / static_cast<double>(m.pixels) + 0.5);
        }
        return m;
    }

    static std::unique_ptr<GlWindow> s_window;
    static std::string s_why;
    ViewFit fit;
    std::unique_ptr<SceneRenderer> renderer;
    FrameBuilder builder;
};

std::unique_ptr<GlWindow> ThemeContrastTest::s_window;
std::string ThemeContrastTest::s_why;

TEST_F(ThemeContrastTest, TheCrowdAndTheEnemiesStandOutFromTheTrackOnEveryTheme) {
    engine::content::TypeRegistry registry;
    engine::RegisterEngineTypes(registry);
    RegisterGameTypes(registry);
    engine::content::Library library(CELLSTORM_CONTENT_DIR, registry);
    engine::ConnectWorldToContent(world, library);
    const std::vector<std::string> levels = library.ListAssets("Level");
    ASSERT_FALSE(levels.empty());

    // The run camera: behind and above the crowd, looking 8 ahead of it.
    MakeCamera({0, 14, -16}, engine::math::Normalize(engine::Vector3(0, -14, 24)))->fieldOfView = 60;
    auto* track = MakeRenderer("Track", engine::PrimitiveShape::Box, {0, -0.5f, 10},
                               &MakeMaterial("Ground", {1, 1, 1, 1}));
    track->size = {10, 1, 60};

    // A few of each kind of cell, where the camera sees them (the crowd in front, enemies ahead).
    auto place = [&](const char* prefab, std::initializer_list<engine::Vector3> where) {
        std::vector<engine::GameObject*> cells;
        engine::Prefab p = library.GetPrefab(prefab);
        EXPECT_TRUE(p) << prefab;
        if (!p) return cells;
        for (const engine::Vector3& at : where) {
            engine::GameObject* cell = world.Instantiate(p);
            cell->transform().SetPosition(at);
            // The shadow is not the cell's colour; the measure compares the cells alone.
            std::vector<engine::MeshRenderer*> renderers;
            cell->GetComponentsInChildren(renderers, true);
            for (auto* r : renderers) r->castShadow = false;
            cell->SetActive(false);
            cells.push_back(cell);
        }
        return cells;
    };
    auto crowd =
        place("crowd/member", {{-1.5f, 0, 0}, {0, 0, 0.5f}, {1.5f, 0, 0}, {-0.8f, 0, 1.8f}, {0.8f, 0, 1.8f}});
    auto enemies = place("enemies/Enemy_Member",
                         {{-1.4f, 0, 9}, {0, 0, 9.5f}, {1.4f, 0, 9}, {-0.7f, 0, 10.6f}, {0.7f, 0, 10.6f}});
    ASSERT_FALSE(crowd.empty());
    ASSERT_FALSE(enemies.empty());
    auto show = [](const std::vector<engine::GameObject*>& cells, bool shown) {
        for (auto* c : cells) c->SetActive(shown);
    };

    std::string table =
        "| level | theme | track (lit) | crowd | crowd : track | enemies | enemies : track |\n"
        "|---|---|---|---|---:|---|---:|\n";
    for (const std::string& name : levels) {
        SCOPED_TRACE(name);
        auto level = library.GetAsset<Core::Level>(name);
        ASSERT_TRUE(level);
        level->SetEnvironment(world);
        world.GetSubsystem<engine::MaterialLibrary>().GetOrCreate("Ground").SetColor(level->groundColor);

        show(crowd, false);
        show(enemies, false);
        const RgbImage bare = Draw();
        show(crowd, true);
        const Measure ours = Compare(Draw(), bare);
        show(crowd, false);
        show(enemies, true);
        const Measure theirs = Compare(Draw(), bare);
        show(enemies, false);

        ASSERT_GT(ours.pixels, 2000u) << "the crowd is in view";
        ASSERT_GT(theirs.pixels, 500u) << "the enemies are in view";
        const double crowdRatio = Contrast(ours.cells, ours.track);
        const double enemyRatio = Contrast(theirs.cells, theirs.track);
        EXPECT_GE(crowdRatio, 3.0) << "crowd " << Hex(ours.cellColor) << " on track " << Hex(ours.trackColor);
        EXPECT_GE(enemyRatio, 3.0) << "enemies " << Hex(theirs.cellColor) << " on track "
                                   << Hex(theirs.trackColor);
        char row[256];
        std::snprintf(row, sizeof row, "| %s | %s | %s | %s | %.2f | %s | %.2f |\n", name.c_str(),
                      ThemeName(level->backgroundView), Hex(ours.trackColor).c_str(),
                      Hex(ours.cellColor).c_str(), crowdRatio, Hex(theirs.cellColor).c_str(), enemyRatio);
        table += row;
    }
    if (const char* out = std::getenv("CELLSTORM_THEME_TABLE")) std::ofstream(out) << table;
}

}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP
