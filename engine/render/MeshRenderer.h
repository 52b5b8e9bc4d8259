#pragma once
/// A primitive shape drawn with a shared material (or its own colour).
///
/// Every shape fills the box of `size` around `center` in the object's local space, so its local
/// bounds are that box (a plane's has no height):
///   Box       the box itself;
///   Sphere    the ellipsoid in the box;
///   Capsule   a capsule along y, diameter size.x (and z), total height size.y;
///   Cylinder  a cylinder along y, likewise;
///   Plane     a flat rectangle in xz, facing +y;
///   Cone      base of diameter size.x at the bottom, tip at the top;
///   Torus     a ring lying in xz, outer diameter size.x, tube `thickness` thick;
///   DoorFrame two posts and a lintel across x (an opening size.x wide, size.y high), `thickness`
///             thick, size.z deep.
/// A renderer that names a `model` (a glTF file below content/models/) draws that model instead of
/// its shape, scaled so that the model's own bounds fill the same box.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Subsystem.h"
#include "engine/render/Bounds.h"
#include "engine/render/Material.h"
#include "engine/render/Model.h"

namespace engine {

class RendererRegistry;

enum class PrimitiveShape { Box, Sphere, Capsule, Cylinder, Plane, Cone, Torus, DoorFrame };

class MeshRenderer final : public Component {
public:
    PrimitiveShape shape = PrimitiveShape::Box;
    /// The shape's box in local units.
    Vector3 size{1.0f};
    /// The box's centre in local space.
    Vector3 center{0.0f};
    /// The model drawn instead of the shape (null: the shape). Content names its file: "cell.glb".
    ModelRef model;
    /// A lighter model drawn instead of `model` while the renderer's box stands shorter on screen
    /// than `lodScreenHeight` of the screen's height (far members of a big crowd). Content names
    /// its file like the model's; null: always the model.
    ModelRef lodModel;
    float lodScreenHeight = 0.05f;
    /// Lays a soft round shadow on the ground under the object (members, enemies, bosses).
    bool castShadow = false;
    /// Tube of a torus, posts and lintel of a door frame, in local units.
    float thickness = 0.2f;
    /// The shared material (content names it: "material": "Hazard").
    Ref<Material> sharedMaterial;
    /// This renderer's own colour instead of the material's (the material itself is untouched).
    bool useColorOverride = false;
    Color colorOverride = Color::White();

    /// Uses the library's material of that name (made with defaultColor if new).
    void SetMaterial(std::string_view name, const Color& defaultColor = Color::White());
    Material* GetSharedMaterial() const { return sharedMaterial.Get(); }

    void SetColorOverride(const Color& color) {
        useColorOverride = true;
        colorOverride = color;
    }
    void ClearColorOverride() { useColorOverride = false; }
    /// The override, else the material's colour, else white.
    Color GetColor() const;
    bool IsTransparent() const { return GetColor().a < 1.0f; }

    /// The shape's box in local space.
    Bounds GetLocalBounds() const;
    /// The world-space box around the shape, from the object's transform.
    Bounds GetBounds() const;

protected:
    void OnAttach() override;
    void OnDetach() override;

private:
    friend class RendererRegistry;
    RendererRegistry* m_registry = nullptr;
    size_t m_slot = static_cast<size_t>(-1);
};

/// Every mesh renderer of the world, for the player that draws them.
class RendererRegistry final : public Subsystem {
public:
    static constexpr int kOrder = 900;

    explicit RendererRegistry(World& world) : Subsystem(world) {}

    /// Calls fn for each enabled renderer on an active object, in the order they were added.
    template <class F>
    void ForEachVisible(F&& fn) const {
        for (MeshRenderer* r : m_renderers) {
            if (r && r->IsEnabled() && r->gameObject().IsActiveInHierarchy()) fn(*r);
        }
    }
    size_t Count() const { return m_renderers.size() - m_freeSlots; }

    void OnEndOfFrame() override;

private:
    friend class MeshRenderer;
    std::vector<MeshRenderer*> m_renderers;  // null where removed
    size_t m_freeSlots = 0;
};

}  // namespace engine
