#pragma once
/// A model: a triangle mesh read from a glTF 2.0 file (content/models/NAME.glb), flattened into one
/// vertex list with a colour per vertex.
///
/// What is read: every mesh of the file's default scene (or of its first scene, or every node when
/// it has none), placed by its nodes' transforms; from each triangle primitive its POSITION,
/// NORMAL (computed from the faces when absent) and COLOR_0, each vertex coloured by its
/// material's baseColorFactor times its own colour. Textures, skins and morph targets are not
/// used. A model is drawn, like a primitive shape, scaled into its renderer's `size` box, so it can
/// be authored at any scale.
///
/// In content a model field names the file below content/models/:
///     {"type": "MeshRenderer", "model": "cell.glb", "size": [1.1, 1.2, 1.1], "center": [0, 0.6, 0]}
/// A missing or unreadable file is a content error of the file that names it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/FieldCodec.h"
#include "engine/core/Math.h"
#include "engine/render/Bounds.h"

namespace engine {

struct ModelVertex {
    Vector3 position;
    Vector3 normal;
    /// Colour as shown (the file's linear colour brought to display values) and alpha; multiplied
    /// with the renderer's colour when drawn.
    Vector4 color{1.0f};
};

class Model {
public:
    /// The most vertices a model may have (its indices are 16-bit).
    static constexpr size_t kMaxVertices = 65535;

    /// The file name as content gives it ("cell.glb").
    std::string name;
    std::vector<ModelVertex> vertices;
    /// Triangles, counter-clockwise seen from outside.
    std::vector<uint16_t> indices;
    /// The box around every vertex.
    Bounds bounds;

    size_t TriangleCount() const { return indices.size() / 3; }
};

using ModelRef = std::shared_ptr<const Model>;

/// Reads a .glb (or .gltf) file. Null on failure, with `error` saying what is wrong.
ModelRef LoadModelFile(const std::filesystem::path& path, std::string& error);

}  // namespace engine

namespace engine::content {

/// A model field: a file name below the content's models/ folder, read and checked while parsing.
template <>
struct FieldCodec<ModelRef> {
    using Parsed = ModelRef;
    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out);
    static void Build(const Parsed& parsed, BuildContext& ctx, ModelRef& out) {
        (void)ctx;
        out = parsed;
    }
    static void BuildDetached(const Parsed& parsed, ModelRef& out) { out = parsed; }
};

}  // namespace engine::content
