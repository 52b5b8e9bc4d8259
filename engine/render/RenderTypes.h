#pragma once
/// Content names for the rendering model: the MeshRenderer component and its shapes.
///
///     {"type": "MeshRenderer", "shape": "DoorFrame", "size": [4, 5, 0.5], "thickness": 0.3,
///      "material": {"name": "Door", "color": [0.2, 0.8, 1, 1]}}

#include "engine/content/FieldCodec.h"
#include "engine/render/MeshRenderer.h"

namespace engine::content {
class TypeRegistry;

template <>
struct EnumNames<PrimitiveShape> {
    static constexpr std::string_view typeName = "PrimitiveShape";
    static constexpr std::pair<std::string_view, PrimitiveShape> values[] = {
        {"Box", PrimitiveShape::Box},         {"Sphere", PrimitiveShape::Sphere},
        {"Capsule", PrimitiveShape::Capsule}, {"Cylinder", PrimitiveShape::Cylinder},
        {"Plane", PrimitiveShape::Plane},     {"Cone", PrimitiveShape::Cone},
        {"Torus", PrimitiveShape::Torus},     {"DoorFrame", PrimitiveShape::DoorFrame}};
};

}  // namespace engine::content

namespace engine {

/// Registers MeshRenderer ("MeshRenderer"): shape, size, center, thickness, model, castShadow,
/// material, useColorOverride, colorOverride.
void RegisterRenderTypes(content::TypeRegistry& registry);

}  // namespace engine
