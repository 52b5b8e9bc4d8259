// Built into the desktop test binary only (it links app_desktop, which defines this).
#ifdef CELLSTORM_HAS_DESKTOP

#include <gtest/gtest.h>

#include "app/desktop/ViewFit.h"

using cellstorm::app::desktop::ViewFit;
using engine::Vector2;

namespace {

// ViewFit takes the window size in points and the drawable size in pixels, and its rectangle is in
// drawable pixels. On the landscape row 1080 * 9 / 16 is 607.5, cut to 607, and the 1313 pixels
// left over are halved and cut to 656, so the right bar is one pixel wider than the left.
TEST(ViewFitTest, TheViewIsTheLargestCentred9By16Rectangle) {
    struct Case {
        int windowW, windowH, drawableW, drawableH;
        int x, y, width, height;
    };
    const Case cases[] = {
        {540, 960, 540, 960, 0, 0, 540, 960},          // exactly portrait
        {1000, 960, 1000, 960, 230, 0, 540, 960},      // wide: bars left and right
        {540, 1200, 540, 1200, 0, 120, 540, 960},      // tall: bars above and below
        {540, 960, 1080, 1920, 0, 0, 1080, 1920},      // high-density drawable
        {1920, 1080, 1920, 1080, 656, 0, 607, 1080},   // landscape monitor
        {91, 160, 91, 160, 0, 0, 90, 160},             // rounding never overflows the window
    };
    for (const Case& c : cases) {
        ViewFit fit = ViewFit::For(c.windowW, c.windowH, c.drawableW, c.drawableH);
        SCOPED_TRACE(::testing::Message() << c.windowW << "x" << c.windowH);
        EXPECT_EQ(fit.x, c.x);
        EXPECT_EQ(fit.y, c.y);
        EXPECT_EQ(fit.width, c.width);
        EXPECT_EQ(fit.height, c.height);
        EXPECT_LE(fit.x + fit.width, c.drawableW);
        EXPECT_LE(fit.y + fit.height, c.drawableH);
    }
}

TEST(ViewFitTest, WindowPointsMapToViewPixelsWithYUp) {
    struct Case {
        const char* label;
        ViewFit fit;
        Vector2 windowPoint;
        Vector2 view;
    };
    const Case cases[] = {
        {"top-left of a plain window", ViewFit::For(540, 960), {0, 0}, {0, 960}},
        {"bottom-right of a plain window", ViewFit::For(540, 960), {540, 960}, {540, 0}},
        {"top-left of the view in a wide window", ViewFit::For(1000, 960), {230, 0}, {0, 960}},
        {"bottom of the view in a tall window", ViewFit::For(540, 1200), {270, 1080}, {270, 0}},
        {"centre on a high-density screen", ViewFit::For(540, 960, 1080, 1920), {270, 480}, {540, 960}},
        {"the bar above a tall view", ViewFit::For(540, 1200), {10, 10}, {10, 1070}},
    };
    // The view's y counts up from its bottom edge. In the 540x1200 window the view covers y 120 to
    // 1080, so the point at y 10 maps to 960 - (10 - 120) = 1070, above the view's height of 960
    // and not clamped to it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Vector2 v = c.fit.WindowPointToView(c.windowPoint);
        EXPECT_NEAR(v.x, c.view.x, 1e-3f);
        EXPECT_NEAR(v.y, c.view.y, 1e-3f);
        // Drawing maps the other way (drawable pixels, y down).
        Vector2 back = c.fit.ViewToDrawTopDown(v) / c.fit.pixelsPerPoint;
        // Dividing by pixelsPerPoint turns drawable pixels back into window points, so the round
        // trip must end where it began, even for the point on a bar.
        EXPECT_NEAR(back.x, c.windowPoint.x, 1e-3f);
        EXPECT_NEAR(back.y, c.windowPoint.y, 1e-3f);
    }
    EXPECT_FALSE(ViewFit::For(540, 1200).Contains(ViewFit::For(540, 1200).WindowPointToView({10, 10})))
        << "a point on a bar is outside the view";
}

TEST(ViewFitTest, NormalisedTouchesLandWhereTheSameWindowPointWould) {
    // Two pixels per point put the view at x 460 with a width of 1080. The touch at 0.23 is 230
    // points or 460 pixels, the left edge, and 0.77 is 1540 pixels, the right edge.
    ViewFit fit = ViewFit::For(1000, 960, 2000, 1920);
    for (Vector2 n : {Vector2(0.5f, 0.5f), Vector2(0.23f, 0.0f), Vector2(0.77f, 1.0f)}) {
        Vector2 fromTouch = fit.NormalizedToView(n);
        // Touches are fractions of the whole window, bars included, so they are scaled by its size
        // in points.
        Vector2 fromMouse = fit.WindowPointToView(n * Vector2(1000, 960));
        EXPECT_NEAR(fromTouch.x, fromMouse.x, 1e-3f);
        EXPECT_NEAR(fromTouch.y, fromMouse.y, 1e-3f);
    }
}

}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP
