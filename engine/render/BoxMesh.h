#pragma once
/// Writing flat quads and the unit box into a vertex list and an index list, for code that makes
/// meshes of its own vertex type (the desktop player's primitive shapes, the model generator).
///
///     std::vector<MyVertex> vertices;      // MyVertex{position, normal, ...}
///     std::vector<uint16_t> indices;
///     AppendUnitBox(vertices, indices);    // 24 vertices, 12 triangles

#include <initializer_list>

#include "engine/core/Math.h"

namespace engine {

/// Appends a flat quad, its corners a, b, c, d counter-clockwise seen from the side its normal n
/// faces, as the triangles (a, b, c) and (a, c, d). Vertices are made as {position, normal}.
template <class Vertices, class Indices>
void AppendQuad(Vertices& vertices, Indices& indices, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
    using Index = typename Indices::value_type;
    const auto i = static_cast<Index>(vertices.size());
    vertices.insert(vertices.end(), {{a, n}, {b, n}, {c, n}, {d, n}});
    indices.insert(indices.end(), {i, static_cast<Index>(i + 1), static_cast<Index>(i + 2), i,
                                   static_cast<Index>(i + 2), static_cast<Index>(i + 3)});
}

/// Appends the cube of side 1 centred on the origin, one quad a face, in the order +z, -z, +x, -x,
/// +y, -y, each wound counter-clockwise seen from outside.
template <class Vertices, class Indices>
void AppendUnitBox(Vertices& vertices, Indices& indices) {
    const float h = 0.5f;
    AppendQuad(vertices, indices, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1});
    AppendQuad(vertices, indices, {h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {0, 0, -1});
    AppendQuad(vertices, indices, {h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}, {1, 0, 0});
    AppendQuad(vertices, indices, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-1, 0, 0});
    AppendQuad(vertices, indices, {-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}, {0, 1, 0});
    AppendQuad(vertices, indices, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
}

}  // namespace engine
