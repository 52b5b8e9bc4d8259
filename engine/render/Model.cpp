/*
 * Loads a glTF file into one flat Model: a single vertex list, a single index list and their
 * bounds. LoadModelFile parses the file and picks the root nodes; Flattener walks down from them,
 * multiplying transforms, and appends each triangle primitive with its transform already applied.
 * The accessor readers check ranges before touching a byte, since counts and offsets come from the
 * file. A failure passes up as false with a problem text, and the half-filled model is dropped.
 * The FieldCodec at the end lets content name such a file.
 */
#include "engine/render/Model.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render/detail/TinyGltf.h"

namespace engine {

namespace {

// Textures are not used: every image is accepted without being decoded.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
               void*) {
    return true;
}

// Where an accessor's elements lie in its buffer: the first one's bytes and the step between them.
struct ElementBytes {
    const unsigned char* first = nullptr;
    size_t stride = 0;
    const unsigned char* Element(size_t i) const { return first + stride * i; }
};

// The accessor `accessorIndex` names, or null with `problem` set to `missing` when there is none.
const tinygltf::Accessor* FindAccessor(const tinygltf::Model& file, int accessorIndex, const char* missing,
                                       std::string& problem) {
    if (accessorIndex < 0 || static_cast<size_t>(accessorIndex) >= file.accessors.size()) {
        problem = missing;
        return nullptr;
    }
    return &file.accessors[static_cast<size_t>(accessorIndex)];
}

// Finds the bytes of accessor `accessorIndex`, whose elements are `element` bytes each, in a plain
// (not sparse) buffer view; false with `problem` set, naming the accessor as `what`, when the view
// or the buffer is missing or any element would reach past the end of either.
bool LocateElements(const tinygltf::Model& file, int accessorIndex, size_t element, const char* what,
                    ElementBytes& out, std::string& problem) {
    // The index is not checked here: callers must have passed it through FindAccessor first.
    const tinygltf::Accessor& a = file.accessors[static_cast<size_t>(accessorIndex)];
    if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= file.bufferViews.size() ||
        a.sparse.isSparse) {
        problem = fmt::format("{} {} has no plain buffer view", what, accessorIndex);
        return false;
    }
    const tinygltf::BufferView& view = file.bufferViews[static_cast<size_t>(a.bufferView)];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= file.buffers.size()) {
        problem = fmt::format("buffer view {} names a missing buffer", a.bufferView);
        return false;
    }
    const std::vector<unsigned char>& data = file.buffers[static_cast<size_t>(view.buffer)].data;
    // A byteStride of zero means tightly packed, so the step is the element's own size.
    const size_t stride = view.byteStride ? view.byteStride : element;
    const size_t start = view.byteOffset + a.byteOffset;
    // The last element needs only its own bytes, not a full stride: 3 positions of 12 bytes at
    // stride 24 take 24 * 2 + 12 = 60 bytes, not 72. The count is tested first because count - 1
    // would wrap around for an empty accessor.
    if (a.count > 0 && (start + stride * (a.count - 1) + element > data.size() ||
                        a.byteOffset + stride * (a.count - 1) + element > view.byteLength)) {
        problem = fmt::format("{} {} reaches past the end of its buffer", what, accessorIndex);
        return false;
    }
    // An empty accessor has no first element; the readers' loops then run zero times and never use
    // the null.
    out.first = a.count > 0 ? data.data() + start : nullptr;
    out.stride = stride;
    return true;
}

// Reads `count` elements of up to four components from an accessor as floats (normalised integers
// become 0..1, as glTF defines them). False when the accessor does not fit its buffer.
bool ReadFloats(const tinygltf::Model& file, int accessorIndex, int wantComponents, std::vector<Vector4>& out,
                std::string& problem) {
    const tinygltf::Accessor* found = FindAccessor(file, accessorIndex, "an attribute names a missing accessor", problem);
    if (!found) return false;
    const tinygltf::Accessor& a = *found;
    const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    // For the 3 wanted by the callers, an accessor of two components is refused and one of four is
    // accepted, which lets COLOR_0 be RGB or RGBA.
    if (components < 1 || components > 4 || size <= 0 || components < std::min(wantComponents, 3)) {
        problem = fmt::format("accessor {} has an unusable type", accessorIndex);
        return false;
    }
    ElementBytes bytes;
    if (!LocateElements(file, accessorIndex, static_cast<size_t>(components * size), "accessor", bytes,
                        problem)) {
        return false;
    }
    out.resize(a.count);
    for (size_t i = 0; i < a.count; ++i) {
        const unsigned char* p = bytes.Element(i);
        // Components the accessor lacks keep these defaults, so an RGB colour comes out with alpha
        // 1.
        Vector4 v(0, 0, 0, 1);
        for (int c = 0; c < components; ++c) {
            float f = 0;
            switch (a.componentType) {
                case TINYGLTF_COMPONENT_TYPE_FLOAT:
                    // Copied rather than read through a float pointer, because the bytes in the
                    // buffer need not be aligned for one.
                    std::memcpy(&f, p + c * 4, 4);
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                    f = static_cast<float>(p[c]) / 255.0f;
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    uint16_t u = 0;
                    std::memcpy(&u, p + c * 2, 2);
                    f = static_cast<float>(u) / 65535.0f;
                    break;
                }
                default:
                    problem = fmt::format("accessor {} has an unusable component type", accessorIndex);
                    return false;
            }
            // One NaN or infinity would spread through the transform into the vertices and the
            // bounds.
            if (!std::isfinite(f)) {
                problem = fmt::format("accessor {} holds a number that is not finite", accessorIndex);
                return false;
            }
            v[c] = f;
        }
        out[i] = v;
    }
    return true;
}

// Widens indices of 1, 2 or 4 bytes to 32 bits. Whether they point at existing vertices is not
// known here; Flattener::Primitive checks that against its positions.
bool ReadIndices(const tinygltf::Model& file, int accessorIndex, std::vector<uint32_t>& out,
                 std::string& problem) {
    const tinygltf::Accessor* found = FindAccessor(file, accessorIndex, "a primitive names a missing index accessor", problem);
    if (!found) return false;
    const tinygltf::Accessor& a = *found;
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    if (a.type != TINYGLTF_TYPE_SCALAR || (size != 1 && size != 2 && size != 4)) {
        problem = fmt::format("index accessor {} is not a list of integers", accessorIndex);
        return false;
    }
    ElementBytes bytes;
    if (!LocateElements(file, accessorIndex, static_cast<size_t>(size), "index accessor", bytes, problem)) {
        return false;
    }
    out.resize(a.count);
    for (size_t i = 0; i < a.count; ++i) {
        const unsigned char* p = bytes.Element(i);
        uint32_t v = 0;
        if (size == 1) {
            v = p[0];
        } else if (size == 2) {
            uint16_t u = 0;
            std::memcpy(&u, p, 2);
            v = u;
        } else {
            std::memcpy(&v, p, 4);
        }
        out[i] = v;
    }
    return true;
}

// The node's transform relative to its parent. A full matrix wins over separate translation,
// rotation and scale; a part that is absent counts as identity.
Matrix4 NodeMatrix(const tinygltf::Node& node) {
    if (node.matrix.size() == 16) {
        Matrix4 m;
        // glTF and glm both store matrices column by column, so the numbers keep their order: i =
        // 12, 13, 14 land in m[3], the translation.
        for (int i = 0; i < 16; ++i)
            m[i / 4][i % 4] = static_cast<float>(node.matrix[static_cast<size_t>(i)]);
        return m;
    }
    // Each part is multiplied on the right, so a vertex is scaled first, then rotated, then moved,
    // as glTF requires.
    Matrix4 m(1.0f);
    if (node.translation.size() == 3) {
        m = glm::translate(
            m, Vector3(static_cast<float>(node.translation[0]), static_cast<float>(node.translation[1]),
                       static_cast<float>(node.translation[2])));
    }
    if (node.rotation.size() == 4) {
        // glTF stores x, y, z, w.
        Quaternion q(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                     static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2]));
        m = m * glm::mat4_cast(q);
    }
    if (node.scale.size() == 3) {
        m = glm::scale(m, Vector3(static_cast<float>(node.scale[0]), static_cast<float>(node.scale[1]),
                                  static_cast<float>(node.scale[2])));
    }
    return m;
}

// Appends the meshes below a node to the output model. It holds references only, so the file and
// the model must outlive it.
class Flattener {
public:
    Flattener(const tinygltf::Model& file, Model& out) : m_file(file), m_out(out) {}

    // Handles a node and then its children, depth first. A mesh named by two nodes is written out
    // twice, once with each transform.
    bool Node(int index, const Matrix4& parent, int depth, std::string& problem) {
        // The depth limit is what ends a loop in the tree. Roots are at depth 0, so 65 levels pass
        // and a deeper tree is refused even without a loop.
        if (index < 0 || static_cast<size_t>(index) >= m_file.nodes.size() || depth > 64) {
            problem = "the node tree names a missing node or loops";
            return false;
        }
        const tinygltf::Node& node = m_file.nodes[static_cast<size_t>(index)];
        // The parent goes on the left: a vertex takes the node's own transform first, then those
        // of its ancestors.
        const Matrix4 world = parent * NodeMatrix(node);
        if (node.mesh >= 0) {
            if (static_cast<size_t>(node.mesh) >= m_file.meshes.size()) {
                problem = fmt::format("node {} names a missing mesh", index);
                return false;
            }
            for (const tinygltf::Primitive& p : m_file.meshes[static_cast<size_t>(node.mesh)].primitives) {
                if (!Primitive(p, world, problem)) return false;
            }
        }
        for (int child : node.children) {
            if (!Node(child, world, depth + 1, problem)) return false;
        }
        return true;
    }

private:
    // Adds one triangle list to the model. The checks all come before the first append, so a
    // refused primitive leaves nothing of itself in the output.
    bool Primitive(const tinygltf::Primitive& p, const Matrix4& world, std::string& problem) {
        // Points and lines have no surface to draw.
        if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) return true;
        auto position = p.attributes.find("POSITION");
        if (position == p.attributes.end()) {
            problem = "a primitive has no POSITION";
            return false;
        }
        std::vector<Vector4> positions, normals, colors;
        if (!ReadFloats(m_file, position->second, 3, positions, problem)) return false;
        if (auto n = p.attributes.find("NORMAL"); n != p.attributes.end()) {
            if (!ReadFloats(m_file, n->second, 3, normals, problem)) return false;
            if (normals.size() != positions.size()) {
                problem = "NORMAL and POSITION differ in length";
                return false;
            }
        }
        if (auto c = p.attributes.find("COLOR_0"); c != p.attributes.end()) {
            if (!ReadFloats(m_file, c->second, 3, colors, problem)) return false;
            if (colors.size() != positions.size()) {
                problem = "COLOR_0 and POSITION differ in length";
                return false;
            }
        }
        std::vector<uint32_t> indices;
        if (p.indices >= 0) {
            if (!ReadIndices(m_file, p.indices, indices, problem)) return false;
        } else {
            // Without indices the vertices are used in order, three to a triangle: 0, 1, 2, then
            // 3, 4, 5.
            indices.resize(positions.size());
            for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint32_t>(i);
        }
        if (indices.size() % 3 != 0) {
            problem = "a triangle list's length is not a multiple of three";
            return false;
        }
        // The normal sums below index the vertex array directly and rely on this check.
        for (uint32_t i : indices) {
            if (i >= positions.size()) {
                problem = "an index points past the vertices";
                return false;
            }
        }
        // Stays white when there is no usable material, so vertex colours then come through
        // unchanged.
        Vector4 base(1.0f);
        if (p.material >= 0 && static_cast<size_t>(p.material) < m_file.materials.size()) {
            const auto& factor =
                m_file.materials[static_cast<size_t>(p.material)].pbrMetallicRoughness.baseColorFactor;
            if (factor.size() == 4) {
                base = Vector4(static_cast<float>(factor[0]), static_cast<float>(factor[1]),
                               static_cast<float>(factor[2]), static_cast<float>(factor[3]));
            }
        }
        // Indices in the file count from the primitive's own first vertex; adding this offset
        // makes them count from the model's. With 100 vertices already there, index 2 becomes 102.
        const size_t first = m_out.vertices.size();
        // The limit covers the whole model, not one primitive, because the combined indices are
        // narrowed to uint16_t below.
        if (first + positions.size() > Model::kMaxVertices) {
            problem = fmt::format("more than {} vertices", Model::kMaxVertices);
            return false;
        }
        // The inverse transpose keeps normals perpendicular under uneven scale. Stretching x by 2
        // turns the normal (1, 1, 0) into (0.5, 1, 0), still at right angles to the surface
        // direction (1, -1, 0), which became (2, -1, 0).
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(world)));
        // A negative determinant, such as a scale of -1 on one axis, turns triangles inside out;
        // swapping two corners of each below restores the winding.
        const bool mirrored = glm::determinant(glm::mat3(world)) < 0;
        for (size_t i = 0; i < positions.size(); ++i) {
            ModelVertex v;
            v.position = Vector3(world * Vector4(Vector3(positions[i]), 1.0f));
            // Without normals in the file, zero is the starting value for the sums made in the
            // triangle loop.
            v.normal = normals.empty() ? Vector3(0.0f) : math::Normalize(normalMatrix * Vector3(normals[i]));
            // glTF colours are linear; the renderer works with colours as they are shown.
            Vector4 linear = base * (colors.empty() ? Vector4(1.0f) : colors[i]);
            // A linear 0.5 becomes about 0.73. Negative values are raised to 0 first because pow
            // has no real result for them here; alpha is not a colour and stays as it is.
            v.color =
                Vector4(glm::pow(glm::max(Vector3(linear), Vector3(0.0f)), Vector3(1.0f / 2.2f)), linear.w);
            m_out.vertices.push_back(v);
        }
        for (size_t t = 0; t + 2 < indices.size(); t += 3) {
            uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
            if (mirrored) std::swap(b, c);
            m_out.indices.insert(m_out.indices.end(),
                                 {static_cast<uint16_t>(first + a), static_cast<uint16_t>(first + b),
                                  static_cast<uint16_t>(first + c)});
            if (normals.empty()) {
                // Smooth normals from the faces around each vertex.
                ModelVertex* v = m_out.vertices.data() + first;
                // Left unnormalised on purpose of weight: the cross product's length is twice the
                // triangle's area, so large faces count for more. It uses the corners after the
                // mirror swap, so the normal agrees with the final winding.
                Vector3 n = glm::cross(v[b].position - v[a].position, v[c].position - v[a].position);
                v[a].normal += n;
                v[b].normal += n;
                v[c].normal += n;
            }
        }
        // Only now are the sums complete. Smoothing happens just where triangles share an index;
        // an unindexed primitive shares none and comes out faceted.
        if (normals.empty()) {
            for (size_t i = first; i < m_out.vertices.size(); ++i) {
                m_out.vertices[i].normal = math::Normalize(m_out.vertices[i].normal);
            }
        }
        return true;
    }

    const tinygltf::Model& m_file;
    Model& m_out;
};

}  // namespace

// Returns null with `error` set when the file can't be read, is malformed or yields no triangles;
// otherwise the model with its name and bounds filled in.
ModelRef LoadModelFile(const std::filesystem::path& path, std::string& error) {
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&SkipImage, nullptr);
    tinygltf::Model file;
    std::string err, warn;
    const std::string ext = path.extension().string();
    // Only the exact extension ".gltf" selects the JSON form; any other name is read as binary.
    bool ok = ext == ".gltf" ? loader.LoadASCIIFromFile(&file, &err, &warn, path.string())
                             : loader.LoadBinaryFromFile(&file, &err, &warn, path.string());
    if (!ok) {
        // The loader's messages can end in line breaks, which are trimmed below so that the text
        // fits inside another message.
        error = err.empty() ? "not a glTF file" : err;
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
        return nullptr;
    }
    auto model = std::make_shared<Model>();
    model->name = path.filename().string();
    Flattener flatten(file, *model);
    std::vector<int> roots;
    // When the file names no default scene, its first one is used.
    int scene = file.defaultScene >= 0 ? file.defaultScene : (file.scenes.empty() ? -1 : 0);
    if (scene >= 0 && static_cast<size_t>(scene) < file.scenes.size()) {
        roots = file.scenes[static_cast<size_t>(scene)].nodes;
    } else {
        for (size_t i = 0; i < file.nodes.size(); ++i) roots.push_back(static_cast<int>(i));
    }
    for (int root : roots) {
        if (!flatten.Node(root, Matrix4(1.0f), 0, error)) return nullptr;
    }
    // Also protects the next step: each index was checked against its vertices, so having indices
    // means vertices[0] exists.
    if (model->indices.empty()) {
        error = "has no triangles";
        return nullptr;
    }
    // Starts from a real vertex, not from zero, which would pull the origin into the box of a
    // model that lies away from it.
    Vector3 lo = model->vertices[0].position, hi = lo;
    for (const ModelVertex& v : model->vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    model->bounds = Bounds::FromMinMax(lo, hi);
    return model;
}

}  // namespace engine

namespace engine::content {

namespace {
// Gives LoadModelFile the untyped signature that ctx.LoadFile is passed. The pointer must really
// be a Model, because Parse casts it back without a check.
std::shared_ptr<const void> LoadForLibrary(const std::filesystem::path& path, std::string& problem) {
    return LoadModelFile(path, problem);
}
}  // namespace

// Null in content is valid and means no model. `out` is cleared first, so a refused value leaves
// it null as well.
bool FieldCodec<ModelRef>::Parse(const Json& json, ParseContext& ctx, Parsed& out) {
    out = nullptr;
    if (json.is_null()) return true;
    if (!json.is_string()) return WrongType(ctx, "a model file name (\"cell.glb\")", json);
    const std::string name = json.get<std::string>();
    std::filesystem::path p(name);
    const std::string ext = p.extension().string();
    // Keeps the name below models/: "crowd/cell.glb" passes, while "../cell.glb" and "/cell.glb"
    // are refused. The test for an empty name comes first because front() must not be called on an
    // empty string.
    bool plain = !name.empty() && name.find("..") == std::string::npos &&
                 name.find('\\') == std::string::npos && name.front() != '/';
    if (!plain || (ext != ".glb" && ext != ".gltf")) {
        ctx.Error(fmt::format("\"{}\" is not a model file name (a .glb or .gltf file below models/)", name));
        return false;
    }
    const std::string relative = "models/" + name;
    std::string problem;
    out = std::static_pointer_cast<const Model>(ctx.LoadFile(relative, &LoadForLibrary, problem));
    if (!out) {
        ctx.Error(fmt::format("model {}: {}", ctx.DisplayFile(relative), problem));
        return false;
    }
    return true;
}

}  // namespace engine::content
