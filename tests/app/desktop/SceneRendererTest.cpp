// Built into the desktop test binary only (it links app_desktop, which defines this).
#ifdef CELLSTORM_HAS_DESKTOP

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/desktop/FrameBuilder.h"
#include "app/desktop/SceneRenderer.h"
#include "app/desktop/Screenshot.h"
#include "tests/app/desktop/DesktopFixture.h"
#include "tests/app/desktop/GlFixture.h"

using namespace cellstorm::app::desktop;
using engine::Color;
using engine::PrimitiveShape;
using engine::Vector3;

namespace {

// Draws small hand-built worlds with real OpenGL and checks single pixels of the result. A test
// places a camera and shapes, changes the world's render settings and calls Draw, which builds a
// frame from the world, renders it and reads the back buffer into an image; ViewPixel and
// WindowPixel then pick colours out of that image. One window is shared by the whole suite, while
// the renderer, the frame builder and the image belong to a single test. Without an OpenGL context
// the tests are skipped, not failed.
struct Rgb {
    int r, g, b;
};

// Draws a hand-made world into a 1000 × 960 window: the 540 × 960 view sits 230 pixels from the left.
class SceneRendererTest : public desktop_test::DesktopWorldTest {
protected:
    // Runs once before the first test of the suite. If no window can be opened, s_window stays
    // null and s_why holds the reason that SetUp prints.
    static void SetUpTestSuite() { s_window = desktop_test::OpenTestWindow(1000, 960, s_why); }
    static void TearDownTestSuite() { s_window.reset(); }

    void SetUp() override {
        // A skip here leaves out the test body, but GoogleTest still calls TearDown, which
        // therefore has to cope with a null renderer and an empty image.
        if (!s_window) GTEST_SKIP() << "no OpenGL context for drawing tests: " << s_why;
        int ww, wh, dw, dh;
        s_window->GetSizes(ww, wh, dw, dh);
        fit = ViewFit::For(ww, wh, dw, dh);
        // Camera projections come out in the same view pixels that ViewPixel takes; the crowd test
        // passes WorldToScreenPoint results straight to it.
        world.GetInput().SetScreenSize(fit.width, fit.height);
        renderer = std::make_unique<SceneRenderer>();
        settings().sunDirection = {0, -1, 1};
        settings().ambientLight = {0.5f, 0.5f, 0.5f, 1};
    }
    void TearDown() override {
        // Keep the last picture of a failing test for a look.
        if (HasFailure() && !image.pixels.empty()) {
            std::string error;
            // The process id and the test name keep test processes that run side by side from
            // overwriting each other's pictures.
            auto file = std::filesystem::temp_directory_path() /
                        (std::string("cellstorm_") + std::to_string(::getpid()) + "_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
            if (WritePng(file, image, error)) std::printf("the failing picture is %s\n", file.c_str());
        }
        renderer.reset();
    }

    engine::RenderSettings& settings() { return world.GetSubsystem<engine::RenderSettings>(); }

    // Draws and reads back; pixels are addressed in view coordinates (origin bottom-left).
    void Draw() {
        // The read must come before the swap, because the content of the back buffer is undefined
        // once it has been swapped.
        renderer->Draw(builder.Build(world), fit);
        image = ReadBackBuffer(fit.drawableWidth, fit.drawableHeight);
        s_window->Swap();
    }
    Rgb ViewPixel(int x, int y) const {
        // The image's rows run from the top down while view y runs up, hence the flip: with fit.y
        // = 0 and a height of 960, view (270, 480) is column 230 + 270 = 500, row 959 - 480 = 479.
        const uint8_t* p = image.At(fit.x + x, fit.drawableHeight - 1 - (fit.y + y));
        return {p[0], p[1], p[2]};
    }
    Rgb WindowPixel(int x, int y) const {
        const uint8_t* p = image.At(x, y);
        return {p[0], p[1], p[2]};
    }

    static std::unique_ptr<GlWindow> s_window;
    static std::string s_why;
    ViewFit fit;
    std::unique_ptr<SceneRenderer> renderer;
    FrameBuilder builder;
    RgbImage image;
};

std::unique_ptr<GlWindow> SceneRendererTest::s_window;
std::string SceneRendererTest::s_why;

void ExpectNear(Rgb got, Rgb want, int tolerance, const char* what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

TEST_F(SceneRendererTest, TheSkyFillsTheViewAndTheBarsStayBlack) {
    MakeCamera({0, 1, 0}, {0, 0, 1});
    settings().skyColor = {0.2f, 0.4f, 0.8f, 1};
    Draw();
    // Colour channels scale by 255: 0.2, 0.4 and 0.8 give 51, 102 and 204.
    ExpectNear(ViewPixel(270, 480), {51, 102, 204}, 1, "solid sky");
    // The view covers columns 230 to 769, so 100 and 900 fall into the bars. The tolerance is 0
    // because no sky may leak out of the view.
    ExpectNear(WindowPixel(100, 480), {0, 0, 0}, 0, "left bar");
    ExpectNear(WindowPixel(900, 480), {0, 0, 0}, 0, "right bar");

    // A gradient runs from the horizon colour (straight ahead) to the top colour above.
    settings().skyMode = engine::SkyMode::Gradient;
    settings().skyHorizonColor = {1, 1, 1, 1};
    settings().skyTopColor = {0, 0, 1, 1};
    Draw();
    Rgb horizon = ViewPixel(270, 480), high = ViewPixel(270, 950);
    ExpectNear(horizon, {255, 255, 255}, 3, "horizon");
    EXPECT_LT(high.r, horizon.r - 60) << "bluer towards the top";
    // Both gradient colours have full blue, so any mix of them keeps 255; only red and green drop
    // towards the top.
    EXPECT_EQ(high.b, 255);
}

TEST_F(SceneRendererTest, SolidShapesAreLitFromTheSunAndSeenFromTheirOutside) {
    // Looking straight down at a green ground with a red box on it: only faces facing the camera
    // are drawn, so a wrong winding would show the sky through them.
    MakeCamera({0, 10, 0}, {0, -1, 0.0001f});
    settings().skyColor = {0, 0, 0, 1};
    auto* ground =
        MakeRenderer("Ground", PrimitiveShape::Plane, {0, 0, 0}, &MakeMaterial("Ground", {0, 1, 0, 1}));
    ground->size = {40, 0, 40};
    auto* box = MakeRenderer("Box", PrimitiveShape::Box, {0, 1, 0}, &MakeMaterial("Box", {1, 0, 0, 1}));
    // The box reaches from y = 0 to y = 2, so its top face is 8 units below the camera and covers
    // the view's centre.
    box->size = {2, 2, 2};
    settings().sunColor = {1, 1, 1, 1};
    settings().sunIntensity = 1;
    Draw();
    // The second pixel is 380 pixels below the centre, beyond the box, and shows the ground.
    Rgb top = ViewPixel(270, 480), floor = ViewPixel(270, 100);
    EXPECT_GT(top.r, 150);
    EXPECT_LT(top.g, 10);
    EXPECT_GT(floor.g, 150);
    EXPECT_LT(floor.r, 10);
    // The top face gets ambient plus the sun at 45 degrees: 0.5 + 0.707.
    EXPECT_NEAR(top.r, 255, 2) << "1.2 times red, brought back to 1";
    // Without the sun only the ambient 0.5 is left: 0.5 × 255 = 127.5, which rounds to 128.
    settings().sunIntensity = 0;
    Draw();
    EXPECT_NEAR(ViewPixel(270, 480).r, 128, 2) << "ambient alone";
}

TEST_F(SceneRendererTest, NearerSurfacesHideFartherOnesWhateverTheDrawingOrder) {
    MakeCamera({0, 0, 0}, {0, 0, 1});
    settings().ambientLight = {1, 1, 1, 1};
    settings().sunIntensity = 0;
    // The near wall's batch is made (and drawn) first.
    auto* nearWall =
        MakeRenderer("Near", PrimitiveShape::Box, {0, 0, 10}, &MakeMaterial("Near", {1, 0, 0, 1}));
    nearWall->size = {100, 100, 1};
    auto* farWall =
        MakeRenderer("Far", PrimitiveShape::Sphere, {0, 0, 30}, &MakeMaterial("Far", {0, 0, 1, 1}));
    // The shape differs from the near wall's, so the two cannot share one mesh batch. Drawn second
    // without a depth test, this one would paint the centre blue.
    farWall->size = {100, 100, 1};
    Draw();
    ExpectNear(ViewPixel(270, 480), {255, 0, 0}, 1, "the near wall");
}

TEST_F(SceneRendererTest, FogCoversDistantThingsLinearly) {
    MakeCamera({0, 0, 0}, {0, 0, 1});
    settings().ambientLight = {1, 1, 1, 1};
    settings().sunIntensity = 0;
    // The centre pixel looks straight along the camera's axis, where depth and straight-line
    // distance practically agree, so the expected colours hold for either way of measuring fog.
    auto* wall = MakeRenderer("Wall", PrimitiveShape::Box, {0, 0, 50}, &MakeMaterial("Wall", {1, 0, 0, 1}));
    wall->size = {100, 100, 1};
    settings().fogColor = {0, 0, 1, 1};
    struct Case {
        bool fog;
        float start, end;
        Rgb expected;
    };
    // The fog share is (distance - start) / (end - start), held between 0 and 1. For 0 to 99 that
    // is 49.5 / 99 = 0.5, an even mix of red and blue.
    const Case cases[] = {
        {false, 0, 10, {255, 0, 0}},
        {true, 100, 200, {255, 0, 0}},  // not reached yet
        {true, 0, 10, {0, 0, 255}},     // fully fogged
        {true, 0, 99, {128, 0, 127}},   // halfway (the wall's near face is 49.5 away)
    };
    for (const Case& c : cases) {
        settings().fog = c.fog;
        settings().fogStartDistance = c.start;
        settings().fogEndDistance = c.end;
        Draw();
        ExpectNear(ViewPixel(270, 480), c.expected, 2, c.fog ? "fog" : "no fog");
    }
}

TEST_F(SceneRendererTest, TransparentMaterialsBlendOverWhatIsBehind) {
    MakeCamera({0, 0, 0}, {0, 0, 1});
    settings().ambientLight = {1, 1, 1, 1};
    settings().sunIntensity = 0;
    auto* wall = MakeRenderer("Wall", PrimitiveShape::Box, {0, 0, 30}, &MakeMaterial("Wall", {1, 0, 0, 1}));
    wall->size = {100, 100, 1};
    // Alpha 0.5 mixes half of the pane's blue with half of the wall's red, 127.5 each. Without
    // blending the pane would come out as plain blue.
    engine::Material& glass = MakeMaterial("Glass", {0, 0, 1, 0.5f});
    auto* pane = MakeRenderer("Pane", PrimitiveShape::Box, {0, 0, 10}, &glass);
    pane->size = {100, 100, 1};
    Draw();
    ExpectNear(ViewPixel(270, 480), {128, 0, 128}, 2, "half blue over red");
    // The pane shares this material, so the next Draw has to pick up the new alpha from it; at 1
    // the nearer pane hides the wall completely.
    glass.SetColor({0, 0, 1, 1});
    Draw();
    ExpectNear(ViewPixel(270, 480), {0, 0, 255}, 1, "opaque again");
}

TEST_F(SceneRendererTest, ACrowdOfTwoThousandIsOneInstancedDraw) {
    engine::Camera* camera = MakeCamera({0, 12, -14}, {0, -0.6f, 1});
    engine::Material& crowd = MakeMaterial("Crowd", {1, 0.8f, 0, 1});
    // Fifty columns by forty rows, 0.4 apart: x runs from -10 to 9.6 and z from 0 to 15.6. Member
    // 1275 (column 25, row 25) stands at (0, 0, 10), the point looked up below.
    for (int i = 0; i < 2000; ++i) {
        auto* r = MakeRenderer("Member", PrimitiveShape::Capsule, {(i % 50) * 0.4f - 10, 0, (i / 50) * 0.4f},
                               &crowd);
        r->size = {0.35f, 0.7f, 0.35f};
    }
    Draw();
    EXPECT_EQ(renderer->LastDrawCalls(), 2) << "the sky and the crowd";
    // The size 0.35 × 0.7 has a height of twice its width, which is the 2.0 in the mesh key. A
    // different size above needs a different key here.
    EXPECT_EQ(renderer->LastTriangles(), 2000u * BuildMesh(MeshKey::Capsule(2.0f)).TriangleCount());
    // Where the camera sees the middle of the crowd, the picture is the crowd's yellow.
    Vector3 at = camera->WorldToScreenPoint({0, 0, 10});  // a member stands there
    Rgb middle = ViewPixel(static_cast<int>(at.x), static_cast<int>(at.y));
    EXPECT_GT(middle.r, 150);
    EXPECT_GT(middle.g, 120);
    EXPECT_LT(middle.b, 20);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP
