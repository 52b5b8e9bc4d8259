#pragma once
/// The root of a UI tree, and groups that fade or lock a subtree.
///
/// A screen-space canvas covers the reference area (ReferenceSpace.h) and is scaled onto the screen.
/// A world-space canvas sits at its object's world position: its content is laid out in reference
/// units around the canvas's pivot, worldScale world units per reference unit, in the object's x/y
/// plane, and reaches the screen through a world-to-screen camera hook. Canvases draw and take
/// touches in sortOrder (higher on top); among equal orders the one created later is on top.

#include <functional>
#include <optional>

#include "engine/core/Component.h"
#include "engine/ui/ReferenceSpace.h"

namespace engine::ui {

enum class RenderMode { ScreenSpace, WorldSpace };

/// Projects a world point to the screen: x, y in pixels (origin bottom-left) and z the depth in
/// front of the camera (not above zero: behind it, not shown). A camera's WorldToScreenPoint fits.
using WorldToScreenFn = std::function<Vector3(const Vector3& world)>;

class Canvas final : public Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpace;
    int sortOrder = 0;
    /// World units per reference unit (world space only).
    float worldScale = 0.01f;
    /// The camera a world-space canvas is seen through; when unset, UiSystem's default world camera.
    WorldToScreenFn worldCamera;

    /// No Canvas above this one (a nested canvas lays out inside its parent's element rectangle
    /// but keeps its own sort order).
    bool IsRootCanvas() const;
    Canvas& GetRootCanvas();
    const Canvas& GetRootCanvas() const;

    /// The area a root canvas gives its children, in reference units: the reference area for screen
    /// space; for world space the object's RectTransform size around its pivot (the reference size
    /// without one), the pivot at the object's position.
    Rect GetRootRect() const;

    /// A point of this canvas (reference units of its root canvas) in screen pixels; none when a
    /// world-space canvas has no camera or the point is behind it.
    std::optional<Vector2> CanvasToScreen(Vector2 canvasPoint) const;
    /// The inverse of CanvasToScreen. For world space it is exact where the projection of the canvas
    /// plane is affine (orthographic cameras, or planes facing the camera) and close elsewhere.
    std::optional<Vector2> ScreenToCanvas(Vector2 pixels) const;
    /// A point of a world-space canvas in world coordinates (the canvas's own plane).
    Vector3 CanvasToWorld(Vector2 canvasPoint) const;
    /// Where the canvas is on screen: a world-space canvas's object position through the camera (so a
    /// label follows its object), a screen-space canvas's centre.
    std::optional<Vector2> GetScreenPosition() const;

    /// The camera hook in use: worldCamera, else UiSystem's default; null when neither is set.
    const WorldToScreenFn* GetCamera() const;

protected:
    void OnAttach() override;
    void OnDetach() override;
};

/// Fades and locks a subtree: drawing multiplies alpha down the tree; a group that is not
/// interactable makes every button below it ignore touches and clicks.
class CanvasGroup final : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
};

/// alpha of every enabled CanvasGroup on the object and its ancestors, multiplied.
float GroupAlpha(const GameObject& object);
/// False when an enabled CanvasGroup on the object or an ancestor is not interactable.
bool GroupsAllowInteraction(const GameObject& object);

}  // namespace engine::ui
