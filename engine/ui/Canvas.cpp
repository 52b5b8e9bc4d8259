/*
 * Maps points between a canvas, the world and the screen, and combines the CanvasGroups above an
 * object. Conversions first find the topmost canvas, whose render mode picks the path: screen
 * space goes through ScreenFit, world space through the root's transform and then a camera hook.
 * Canvases register with UiSystem while attached, and that system also supplies the fallback
 * camera.
 */
#include "engine/ui/Canvas.h"

#include <cmath>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace engine::ui {

bool Canvas::IsRootCanvas() const {
    for (const Transform* t = transform().GetParent(); t; t = t->GetParent()) {
        if (t->gameObject().GetComponent<Canvas>()) return false;
    }
    return true;
}

// Walks to the top without stopping at the first canvas found, so the outermost one wins; a canvas
// with none above it returns itself.
const Canvas& Canvas::GetRootCanvas() const {
    const Canvas* root = this;
    for (const Transform* t = transform().GetParent(); t; t = t->GetParent()) {
        if (const Canvas* c = t->gameObject().GetComponent<Canvas>()) root = c;
    }
    return *root;
}

Canvas& Canvas::GetRootCanvas() {
    return const_cast<Canvas&>(std::as_const(*this).GetRootCanvas());
}

Rect Canvas::GetRootRect() const {
    if (renderMode == RenderMode::ScreenSpace) return ReferenceRect();
    const auto* rt = GetComponent<RectTransform>();
    Vector2 size = rt ? rt->sizeDelta : Vector2(kReferenceWidth, kReferenceHeight);
    Vector2 pivot = rt ? rt->pivot : Vector2(0.5f);
    // Puts the pivot at the origin: size 200 by 100 with pivot 0.5 gives a minimum of (-100, -50).
    Vector2 min = -pivot * size;
    return {min.x, min.y, size.x, size.y};
}

// The pointer refers to the hook where it is stored, so it must not be kept beyond its owner.
const WorldToScreenFn* Canvas::GetCamera() const {
    if (worldCamera) return &worldCamera;
    const UiSystem* ui = GetWorld().FindSubsystem<UiSystem>();
    if (ui && ui->GetDefaultWorldCamera()) return &ui->GetDefaultWorldCamera();
    return nullptr;
}

Vector3 Canvas::CanvasToWorld(Vector2 p) const {
    const Canvas& root = GetRootCanvas();
    return root.transform().TransformPoint(Vector3(p.x * root.worldScale, p.y * root.worldScale, 0.0f));
}

std::optional<Vector2> Canvas::CanvasToScreen(Vector2 p) const {
    const Canvas& root = GetRootCanvas();
    if (root.renderMode == RenderMode::ScreenSpace) {
        const Input& in = GetWorld().GetInput();
        return ScreenFit::For(in.ScreenWidth(), in.ScreenHeight()).ReferenceToScreen(p);
    }
    const WorldToScreenFn* camera = root.GetCamera();
    if (!camera) return std::nullopt;
    Vector3 s = (*camera)(root.CanvasToWorld(p));
    // Written as a negated test so that a NaN depth is rejected too.
    if (!(s.z > 0.0f)) return std::nullopt;
    return Vector2(s.x, s.y);
}

std::optional<Vector2> Canvas::ScreenToCanvas(Vector2 pixels) const {
    const Canvas& root = GetRootCanvas();
    if (root.renderMode == RenderMode::ScreenSpace) {
        const Input& in = GetWorld().GetInput();
        return ScreenFit::For(in.ScreenWidth(), in.ScreenHeight()).ScreenToReference(pixels);
    }
    // Map the projected corners of the canvas area back affinely.
    Rect r = root.GetRootRect();
    Vector2 a = r.Min();
    // A zero side is replaced by 1 so that the two edge vectors still span the plane.
    Vector2 du(r.width != 0 ? r.width : 1.0f, 0.0f);
    Vector2 dv(0.0f, r.height != 0 ? r.height : 1.0f);
    std::optional<Vector2> sa = CanvasToScreen(a), sb = CanvasToScreen(a + du), sc = CanvasToScreen(a + dv);
    if (!sa || !sb || !sc) return std::nullopt;
    Vector2 eu = *sb - *sa, ev = *sc - *sa, d = pixels - *sa;
    float det = eu.x * ev.y - eu.y * ev.x;
    if (std::abs(det) < 1e-9f) return std::nullopt;
    // Solves d = u * eu + v * ev by Cramer's rule. With eu (400, 0), ev (0, 200) and d (100, 100),
    // det is 80000, u is 0.25 and v is 0.5. Neither is clamped, so pixels outside the canvas map
    // to points outside it.
    float u = (d.x * ev.y - d.y * ev.x) / det;
    float v = (eu.x * d.y - eu.y * d.x) / det;
    return a + u * du + v * dv;
}

std::optional<Vector2> Canvas::GetScreenPosition() const {
    // A root world canvas projects its object's position directly; nested and screen-space
    // canvases use the centre of their layout rectangle instead.
    if (IsRootCanvas() && renderMode == RenderMode::WorldSpace) {
        const WorldToScreenFn* camera = GetCamera();
        if (!camera) return std::nullopt;
        Vector3 s = (*camera)(transform().GetPosition());
        if (!(s.z > 0.0f)) return std::nullopt;
        return Vector2(s.x, s.y);
    }
    return CanvasToScreen(LayoutRectOf(gameObject()).Center());
}

void Canvas::OnAttach() {
    GetWorld().GetSubsystem<UiSystem>().Register(*this);
}

void Canvas::OnDetach() {
    // Uses the lookup that may return null, so detaching also works when the world has no
    // UiSystem.
    if (UiSystem* ui = GetWorld().FindSubsystem<UiSystem>()) ui->Unregister(*this);
}

// Starts at the object itself; two enabled groups at 0.5 give 0.25, and disabled ones are ignored.
float GroupAlpha(const GameObject& object) {
    float alpha = 1.0f;
    for (const Transform* t = &object.transform(); t; t = t->GetParent()) {
        for (const CanvasGroup* g : t->gameObject().GetComponents<CanvasGroup>()) {
            if (g->IsEnabled()) alpha *= g->alpha;
        }
    }
    return alpha;
}

bool GroupsAllowInteraction(const GameObject& object) {
    for (const Transform* t = &object.transform(); t; t = t->GetParent()) {
        for (const CanvasGroup* g : t->gameObject().GetComponents<CanvasGroup>()) {
            if (g->IsEnabled() && !g->interactable) return false;
        }
    }
    return true;
}

}  // namespace engine::ui
