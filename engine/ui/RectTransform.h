#pragma once
/// Layout of one UI element inside its parent, in reference units.
///
/// The element's anchors are fractions of the parent rectangle: with anchorMin == anchorMax the
/// element has a fixed size (sizeDelta) and sits at an anchor point; with them apart it stretches
/// with the parent and sizeDelta is added to the stretched size. anchoredPosition places the
/// pivot relative to the point between the anchors that the pivot selects.
///
///     rt->anchorMin = rt->anchorMax = {0.5f, 1.0f};  // top centre of the parent
///     rt->pivot = {0.5f, 1.0f};
///     rt->anchoredPosition = {0, -40};               // 40 units below the top edge
///     rt->sizeDelta = {600, 120};
///
/// The parent rectangle is that of the nearest ancestor with a RectTransform; objects without one
/// pass their parent's rectangle through. A root canvas supplies the outermost rectangle.

#include <optional>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/ReferenceSpace.h"

namespace engine::ui {

class Canvas;

class RectTransform final : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0.0f, 0.0f};
    Vector2 sizeDelta{100.0f, 100.0f};
    /// Drawing scale about the pivot (press feedback, a popup growing in). The layout (GetRect) ignores
    /// it; drawing and touches (GetDrawRect) include the scale of this element and its ancestors.
    Vector2 localScale{1.0f, 1.0f};

    /// The laid-out rectangle in the canvas's reference units.
    Rect GetRect() const;
    /// GetRect with this element's and every ancestor's localScale applied.
    Rect GetDrawRect() const;
    /// Where the pivot lies, in the canvas's reference units (layout, without scales).
    Vector2 GetPivotPoint() const;
    /// The drawn rectangle in screen pixels (the bounds of its projected corners for a world-space
    /// canvas); none without a canvas, or when a world-space canvas has no camera or is behind it.
    std::optional<Rect> GetScreenRect() const;

    Vector2 GetAnchoredPosition() const { return anchoredPosition; }
    void SetAnchoredPosition(Vector2 p) { anchoredPosition = p; }
    /// One axis of the anchored position, for tweens that drive a getter/setter pair.
    float GetAnchoredX() const { return anchoredPosition.x; }
    void SetAnchoredX(float x) { anchoredPosition.x = x; }
    float GetAnchoredY() const { return anchoredPosition.y; }
    void SetAnchoredY(float y) { anchoredPosition.y = y; }
    Vector2 GetSizeDelta() const { return sizeDelta; }
    void SetSizeDelta(Vector2 s) { sizeDelta = s; }
    float GetScale() const { return localScale.x; }
    /// Uniform drawing scale.
    void SetScale(float s) { localScale = {s, s}; }

    void SetAnchors(Vector2 min, Vector2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    /// Fills the parent: anchors at the corners, no offsets.
    void Stretch() {
        anchorMin = {0, 0};
        anchorMax = {1, 1};
        anchoredPosition = {0, 0};
        sizeDelta = {0, 0};
    }

    /// The canvas this element draws on: the nearest Canvas on this object or an ancestor.
    Canvas* GetCanvas() const;
};

/// The rectangle an object's children lay out in: its own RectTransform's rectangle, a root canvas's
/// area, or (for an object without either) its parent's, ending at the reference area.
Rect LayoutRectOf(const GameObject& object);

}  // namespace engine::ui
