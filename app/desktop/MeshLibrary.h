#pragma once
/// Low-poly meshes for the renderer's primitive shapes, built once on the CPU.
///
/// Every mesh fills the unit box around the origin (-0.5..0.5 on each axis), as a mesh renderer's
/// shape fills its `size` box, so the renderer only scales it: a box, a sphere, a cylinder and a
/// cone along y (base at the bottom), a plane in xz facing +y, and a square facing +z on which the
/// renderer draws a round camera-facing particle. Capsules and tori cannot be scaled into shape (their round
/// parts would stretch), so they come in variants: a capsule per height-to-diameter ratio, a torus per
/// tube-to-diameter ratio, each quantised. A member (a capsule) is 64 triangles. Segment counts are multiples
/// of four so that round shapes reach the box on both x and z.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Model.h"

namespace cellstorm::app::desktop {

/// Model: a model file's mesh (MeshKey::model). Shadow: a square of side 1 lying in xz on which the
/// renderer draws a soft round shadow.
enum class MeshKind : uint8_t { Box, Sphere, Capsule, Cylinder, Plane, Cone, Torus, Disc, Model, Shadow };

/// A mesh: its kind and, for capsules and tori, the quantised ratio it was built for.
struct MeshKey {
    MeshKind kind = MeshKind::Box;
    uint16_t variant = 0;
    /// The model of a Model mesh (owned by the content library; the renderer keeps it alive).
    const engine::Model* model = nullptr;

    /// A capsule whose height is `heightOverDiameter` diameters (at least 1), in steps of 0.1.
    static MeshKey Capsule(float heightOverDiameter);
    /// A torus whose tube is `tubeOverDiameter` of its outer diameter (0.02..0.5), in steps of 0.01.
    static MeshKey Torus(float tubeOverDiameter);
    /// The ratio a capsule or torus variant stands for.
    float Ratio() const;

    friend bool operator==(const MeshKey&, const MeshKey&) = default;
};

struct MeshVertex {
    engine::Vector3 position;
    engine::Vector3 normal;
    /// Multiplied with the instance's colour: white for the primitive shapes.
    engine::Vector4 color{1.0f};
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;  ///< triangles, counter-clockwise seen from outside

    size_t TriangleCount() const { return indices.size() / 3; }
    /// Lowest y of any vertex (where a standing shape's feet are).
    float MinY() const;
};

/// The mesh for a key. A Model mesh is the model's own vertices, moved and scaled so that its bounds
/// fill the unit box like every other mesh.
MeshData BuildMesh(MeshKey key);
std::string_view ToString(MeshKind kind);

}  // namespace cellstorm::app::desktop
