/*
 * Computes the centred 9:16 view for a drawable area and converts points between window, view and
 * draw coordinates. For must run first, since the conversions read the bars, sizes and pixel ratio
 * it stores. Going into the view flips y to point up, and ViewToDrawTopDown flips it back.
 */
#include "app/desktop/ViewFit.h"

#include <algorithm>
#include <cmath>

namespace cellstorm::app::desktop {

namespace {
constexpr int kAspectW = 9;
constexpr int kAspectH = 16;
}  // namespace

ViewFit ViewFit::For(int windowW, int windowH, int drawableW, int drawableH) {
    ViewFit fit;
    // At least 1, so a window reported with zero size still yields a usable view.
    fit.drawableWidth = std::max(drawableW, 1);
    fit.drawableHeight = std::max(drawableH, 1);
    // Integer arithmetic so a 540 × 960 window gives exactly 540 × 960, not 539.99.
    if (static_cast<long>(fit.drawableWidth) * kAspectH <= static_cast<long>(fit.drawableHeight) * kAspectW) {
        fit.width = fit.drawableWidth;
        fit.height = std::max(1, static_cast<int>(static_cast<long>(fit.width) * kAspectH / kAspectW));
    } else {
        // A 1920 × 1080 drawable lands here: height 1080, width 607 after truncation, and x = 656,
        // leaving the odd pixel on the right.
        fit.height = fit.drawableHeight;
        fit.width = std::max(1, static_cast<int>(static_cast<long>(fit.height) * kAspectW / kAspectH));
    }
    fit.x = (fit.drawableWidth - fit.width) / 2;
    fit.y = (fit.drawableHeight - fit.height) / 2;
    fit.pixelsPerPoint = {static_cast<float>(fit.drawableWidth) / static_cast<float>(std::max(windowW, 1)),
                          static_cast<float>(fit.drawableHeight) / static_cast<float>(std::max(windowH, 1))};
    return fit;
}

engine::Vector2 ViewFit::WindowPointToView(engine::Vector2 point) const {
    engine::Vector2 drawable = point * pixelsPerPoint;
    // The bars above and below are equal up to one pixel: the view's top edge in y-down pixels is
    // the drawable height minus the bottom bar minus the view.
    float top = static_cast<float>(drawableHeight - y - height);
    return {drawable.x - static_cast<float>(x), static_cast<float>(height) - (drawable.y - top)};
}

engine::Vector2 ViewFit::NormalizedToView(engine::Vector2 normalized) const {
    engine::Vector2 drawable = normalized * engine::Vector2(static_cast<float>(drawableWidth),
                                                            static_cast<float>(drawableHeight));
    // The division cancels the multiplication by pixelsPerPoint inside WindowPointToView.
    return WindowPointToView(drawable / pixelsPerPoint);
}

engine::Vector2 ViewFit::ViewToDrawTopDown(engine::Vector2 view) const {
    float top = static_cast<float>(drawableHeight - y - height);
    return {view.x + static_cast<float>(x), top + static_cast<float>(height) - view.y};
}

}  // namespace cellstorm::app::desktop
