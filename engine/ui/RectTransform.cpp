/*
 * Computes a UI element's rectangle on demand by recursing up the hierarchy until a root canvas or
 * the reference area ends it. Nothing is cached, so changes to fields or parents show in the next
 * call. Layout ignores scale; the draw rectangle adds it, and the screen rectangle projects that.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>

#include "engine/ui/Canvas.h"

namespace engine::ui {

namespace {

const Canvas* RootCanvasOn(const GameObject& object) {
    const Canvas* c = object.GetComponent<Canvas>();
    return c && c->IsRootCanvas() ? c : nullptr;
}

Rect ParentLayoutRect(const GameObject& object) {
    const Transform* parent = object.transform().GetParent();
    return parent ? LayoutRectOf(parent->gameObject()) : ReferenceRect();
}

}  // namespace

Rect LayoutRectOf(const GameObject& object) {
    if (const Canvas* c = RootCanvasOn(object)) return c->GetRootRect();
    if (const auto* rt = object.GetComponent<RectTransform>()) return rt->GetRect();
    return ParentLayoutRect(object);
}

Rect RectTransform::GetRect() const {
    const GameObject& self = gameObject();
    if (const Canvas* c = RootCanvasOn(self)) return c->GetRootRect();
    Rect parent = ParentLayoutRect(self);
    Vector2 lo = parent.Min() + anchorMin * parent.Size();
    Vector2 hi = parent.Min() + anchorMax * parent.Size();
    // For anchors and pivot at (0.5, 1), position (0, -40) and size (600, 120) in a 1080 × 1920
    // parent, both anchor points are (540, 1920), the pivot lands on (540, 1880) and the corner on
    // (240, 1760).
    Vector2 size = (hi - lo) + sizeDelta;
    Vector2 pivotPoint = lo + (hi - lo) * pivot + anchoredPosition;
    Vector2 min = pivotPoint - pivot * size;
    return {min.x, min.y, size.x, size.y};
}

Vector2 RectTransform::GetPivotPoint() const {
    Rect r = GetRect();
    return r.Min() + pivot * r.Size();
}

Rect RectTransform::GetDrawRect() const {
    Vector2 a = GetRect().Min();
    Vector2 b = GetRect().Max();
    // Applies scales from the element outwards, each about its owner's unscaled pivot, so an outer
    // scale also moves what inner ones produced.
    for (const Transform* t = &transform(); t; t = t->GetParent()) {
        const GameObject& o = t->gameObject();
        if (const auto* rt = o.GetComponent<RectTransform>(); rt && rt->localScale != Vector2(1.0f)) {
            Vector2 p = rt->GetPivotPoint();
            a = p + (a - p) * rt->localScale;
            b = p + (b - p) * rt->localScale;
        }
        if (RootCanvasOn(o)) break;
    }
    // A negative scale swaps the corners; min and max put them back in order.
    return Rect::FromMinMax(glm::min(a, b), glm::max(a, b));
}

Canvas* RectTransform::GetCanvas() const {
    return gameObject().GetComponentInParent<Canvas>();
}

std::optional<Rect> RectTransform::GetScreenRect() const {
    const Canvas* canvas = GetCanvas();
    if (!canvas) return std::nullopt;
    Rect r = GetDrawRect();
    // A projected rectangle may be tilted or skewed, so two opposite corners would not be enough
    // for its bounds.
    Vector2 corners[4] = {r.Min(), {r.xMax(), r.yMin()}, {r.xMin(), r.yMax()}, r.Max()};
    Vector2 lo(0.0f), hi(0.0f);
    for (int i = 0; i < 4; ++i) {
        std::optional<Vector2> p = canvas->CanvasToScreen(corners[i]);
        if (!p) return std::nullopt;
        lo = i == 0 ? *p : glm::min(lo, *p);
        hi = i == 0 ? *p : glm::max(hi, *p);
    }
    return Rect::FromMinMax(lo, hi);
}

}  // namespace engine::ui
