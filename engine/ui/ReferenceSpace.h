#pragma once
/// The UI's coordinate space. Every canvas lays out in a portrait reference resolution of
/// 1080 × 1920 units (origin bottom-left, y up); the screen shows that area with one uniform
/// scale that fits it inside the real screen, centred, with bars on the longer side (letterbox).

#include <algorithm>

#include "engine/core/Math.h"

namespace engine::ui {

inline constexpr float kReferenceWidth = 1080.0f;
inline constexpr float kReferenceHeight = 1920.0f;

/// An axis-aligned rectangle: x, y of the bottom-left corner, then width and height.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vector2 Min() const { return {x, y}; }
    Vector2 Max() const { return {x + width, y + height}; }
    Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vector2 Size() const { return {width, height}; }
    /// Edges included.
    bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }

    static Rect FromMinMax(Vector2 min, Vector2 max) { return {min.x, min.y, max.x - min.x, max.y - min.y}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// The reference area of a screen-space canvas.
inline constexpr Rect ReferenceRect() {
    return {0, 0, kReferenceWidth, kReferenceHeight};
}

/// How the reference area sits on a screen of the given pixel size.
struct ScreenFit {
    /// Pixels per reference unit.
    float scale = 1;
    /// Pixel position of the reference origin (the width of the left bar, the height of the bottom one).
    Vector2 offset{0.0f};

    static ScreenFit For(int screenWidth, int screenHeight) {
        float w = static_cast<float>(std::max(screenWidth, 1));
        float h = static_cast<float>(std::max(screenHeight, 1));
        ScreenFit fit;
        fit.scale = std::min(w / kReferenceWidth, h / kReferenceHeight);
        fit.offset = {(w - kReferenceWidth * fit.scale) * 0.5f, (h - kReferenceHeight * fit.scale) * 0.5f};
        return fit;
    }

    Vector2 ReferenceToScreen(Vector2 reference) const { return offset + reference * scale; }
    Vector2 ScreenToReference(Vector2 pixels) const { return (pixels - offset) / scale; }
    Rect ReferenceToScreen(const Rect& r) const {
        Vector2 min = ReferenceToScreen(r.Min());
        return {min.x, min.y, r.width * scale, r.height * scale};
    }
};

inline Vector2 ReferenceToScreen(Vector2 reference, int screenWidth, int screenHeight) {
    return ScreenFit::For(screenWidth, screenHeight).ReferenceToScreen(reference);
}
inline Vector2 ScreenToReference(Vector2 pixels, int screenWidth, int screenHeight) {
    return ScreenFit::For(screenWidth, screenHeight).ScreenToReference(pixels);
}

}  // namespace engine::ui
