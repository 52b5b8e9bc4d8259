#pragma once
/// Where the game's portrait 9:16 view sits inside the window, and how window coordinates map
/// into it.
///
/// The view is the largest 9:16 rectangle that fits the window's drawable area, centred, with bars
/// on the longer side. The world sees only the view: its screen size is the view's size in pixels
/// and pointer positions are view pixels with the origin at the view's bottom-left corner.

#include <optional>

#include "engine/core/Math.h"

namespace cellstorm::app::desktop {

struct ViewFit {
    /// Drawable pixels (which may differ from window points on high-density screens).
    int drawableWidth = 0;
    int drawableHeight = 0;
    /// The view in drawable pixels: left edge, bottom edge (GL viewport convention), size.
    int x = 0, y = 0, width = 1, height = 1;
    /// Drawable pixels per window point, per axis.
    engine::Vector2 pixelsPerPoint{1.0f, 1.0f};

    /// The fit for a window of windowW × windowH points whose drawable is drawableW × drawableH.
    static ViewFit For(int windowW, int windowH, int drawableW, int drawableH);
    static ViewFit For(int drawableW, int drawableH) { return For(drawableW, drawableH, drawableW, drawableH); }

    /// A window point (origin top-left, y down, as SDL reports the mouse) in view pixels with y up.
    /// Points on the bars land outside 0..width / 0..height.
    engine::Vector2 WindowPointToView(engine::Vector2 point) const;
    /// A finger position normalised to the window (0..1, y down, as SDL reports touches).
    engine::Vector2 NormalizedToView(engine::Vector2 normalized) const;
    /// View pixels (y up) to drawable pixels with y down (ImGui's coordinates).
    engine::Vector2 ViewToDrawTopDown(engine::Vector2 view) const;
    bool Contains(engine::Vector2 viewPixels) const {
        return viewPixels.x >= 0 && viewPixels.y >= 0 && viewPixels.x <= static_cast<float>(width) &&
               viewPixels.y <= static_cast<float>(height);
    }

    friend bool operator==(const ViewFit&, const ViewFit&) = default;
};

}  // namespace cellstorm::app::desktop
