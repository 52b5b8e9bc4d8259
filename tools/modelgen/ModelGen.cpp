// modelgen: turns a parametric model description (JSON) into a glTF 2.0 binary file (.glb).
//
//     modelgen DESCRIPTION.json OUT.glb
//
// A description is a list of parts, each a simple solid filling a box:
//
//     {"parts": [
//       {"shape": "sphere", "size": [1, 1.2, 1], "position": [0, 0.6, 0], "color": [0.2, 0.5, 1]},
//       {"shape": "cone", "size": [0.2, 0.4, 0.2], "position": [0, 1.3, 0], "rotation": [0, 0, 30],
//        "repeat": {"count": 6, "rotate": [0, 60, 0]}}
//     ]}
//
// shape: box, sphere, capsule, cylinder, cone, torus (a ring in xz; "tube" is its thickness over
// its outer diameter), disc (flat, facing +y), lathe ("profile": [[radius, height], ...] from the
// bottom up, radius and height in 0..1 of the box, and optionally a third number: how bright the
// part's colour is at that ring, for shading painted into the model), spikes (cones standing out of a sphere:
// "count", "length" and "width" over the sphere's diameter), knobs (balls on the tips of spikes of
// the same count and length, "knob" across).
// size: the box the part fills; position: the box's centre; rotation: Euler degrees (z, then x,
// then y) about the centre; color: the colour as shown, 0..1 (stored linear, as glTF wants);
// segments / rings: roundness; wobble: [amplitude, lobes] pushes a round surface in and out
// (a soft, living outline); repeat: {"count", "offset", "rotate"} adds copies, each moved by
// offset and turned by rotate about the model's origin from the one before.
// The file holds one mesh of one primitive with a colour per vertex (COLOR_0) and a white material.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine/render/BoxMesh.h"
#include "engine/render/detail/TinyGltf.h"

namespace {

using glm::mat4;
using glm::vec3;
using Json = nlohmann::json;
constexpr float kPi = 3.14159265358979f;

struct Vertex {
    vec3 p, n;
    float shade = 1;  // brightness of the part's colour at this vertex
};
struct Mesh {
    std::vector<Vertex> v;
    std::vector<uint32_t> i;
};

// A profile point of a surface of revolution: radius, height and the outward normal (r, y).
struct Ring {
    float r, y, nr, ny;
    float shade = 1;
};

// Sweeps rings around y. Normals follow the profile; poles (r == 0) become fans.
void Lathe(Mesh& m, const std::vector<Ring>& rings, int segments, vec3 wobble) {
    const auto base = static_cast<uint32_t>(m.v.size());
    for (const Ring& ring : rings) {
        for (int s = 0; s <= segments; ++s) {
            float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
            float k = 1.0f + wobble.x * std::sin(a * wobble.y) * (ring.r > 0 ? 1.0f : 0.0f);
            vec3 n = glm::normalize(vec3(ring.nr * std::cos(a), ring.ny, -ring.nr * std::sin(a)));
            m.v.push_back({{ring.r * k * std::cos(a), ring.y, -ring.r * k * std::sin(a)}, n, ring.shade});
        }
    }
    const uint32_t row = static_cast<uint32_t>(segments) + 1;
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            uint32_t a = base + static_cast<uint32_t>(r) * row + s, b = a + 1, c = a + row, d = c + 1;
            if (rings[r].r > 0) m.i.insert(m.i.end(), {a, b, d});
            if (rings[r + 1].r > 0) m.i.insert(m.i.end(), {a, d, c});
        }
    }
}

std::vector<Ring> SphereRings(int rings) {
    std::vector<Ring> out;
    for (int k = 0; k <= rings; ++k) {
        float t = kPi * static_cast<float>(k) / static_cast<float>(rings);
        float r = std::sin(t), y = -std::cos(t);
        out.push_back({std::abs(r) < 1e-5f ? 0.0f : 0.5f * r, 0.5f * y, r, y});
    }
    return out;
}

void Box(Mesh& m) {
    engine::AppendUnitBox(m.v, m.i);
}

void Disc(Mesh& m, float y, float facing, int segments, float radius = 0.5f) {
    std::vector<Ring> rings = {{0, y, 0, facing}, {radius, y, 0, facing}};
    if (facing < 0) std::swap(rings[0], rings[1]);
    Lathe(m, rings, segments, vec3(0));
}

void Torus(Mesh& m, float tube, int around, int sides) {
    const float r = tube * 0.5f, big = 0.5f - r;
    const auto base = static_cast<uint32_t>(m.v.size());
    for (int i = 0; i <= around; ++i) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(around);
        vec3 dir{std::cos(a), 0, -std::sin(a)};
        for (int j = 0; j <= sides; ++j) {
            float b = 2 * kPi * static_cast<float>(j) / static_cast<float>(sides);
            vec3 n = dir * std::cos(b) + vec3(0, std::sin(b), 0);
            m.v.push_back({dir * big + n * r, n});
        }
    }
    const auto row = static_cast<uint32_t>(sides + 1);
    for (uint32_t i = 0; i < static_cast<uint32_t>(around); ++i) {
        for (uint32_t j = 0; j < static_cast<uint32_t>(sides); ++j) {
            uint32_t a = base + i * row + j, b = a + row, c = a + 1, d = b + 1;
            m.i.insert(m.i.end(), {a, b, d, a, d, c});
        }
    }
}

// A unit solid (filling -0.5..0.5) for a part; spikes are built in place by the caller.
Mesh UnitSolid(const Json& part, const std::string& shape) {
    Mesh m;
    int segments = part.value("segments", 12);
    int rings = part.value("rings", 8);
    vec3 wobble(0);
    if (part.contains("wobble"))
        wobble = vec3(part["wobble"][0].get<float>(), part["wobble"][1].get<float>(), 0);
    if (shape == "box") {
        Box(m);
    } else if (shape == "sphere") {
        Lathe(m, SphereRings(rings), segments, wobble);
    } else if (shape == "capsule") {
        // A capsule whose straight part is `straight` of its height.
        float straight = part.value("straight", 0.4f);
        float cap = (1.0f - straight) * 0.5f;
        std::vector<Ring> out;
        int half = std::max(rings / 2, 2);
        for (int k = 0; k <= half; ++k) {
            float t = 0.5f * kPi * static_cast<float>(k) / static_cast<float>(half);
            out.push_back({k == 0 ? 0.0f : 0.5f * std::sin(t), -0.5f + cap * (1 - std::cos(t)), std::sin(t),
                           -std::cos(t)});
        }
        for (int k = 0; k <= half; ++k) {
            float t = 0.5f * kPi * static_cast<float>(k) / static_cast<float>(half);
            out.push_back({k == half ? 0.0f : 0.5f * std::cos(t), 0.5f - cap + cap * std::sin(t), std::cos(t),
                           std::sin(t)});
        }
        Lathe(m, out, segments, wobble);
    } else if (shape == "cylinder") {
        Lathe(m, {{0.5f, -0.5f, 1, 0}, {0.5f, 0.5f, 1, 0}}, segments, wobble);
        Disc(m, 0.5f, 1, segments);
        Disc(m, -0.5f, -1, segments);
    } else if (shape == "cone") {
        float len = std::sqrt(1.25f);
        Lathe(m, {{0.5f, -0.5f, 1 / len, 0.5f / len}, {0, 0.5f, 1 / len, 0.5f / len}}, segments, wobble);
        Disc(m, -0.5f, -1, segments);
    } else if (shape == "disc") {
        Disc(m, 0, 1, segments);
    } else if (shape == "torus") {
        Torus(m, part.value("tube", 0.2f), segments, part.value("sides", 6));
    } else if (shape == "lathe") {
        const Json& profile = part.at("profile");
        std::vector<Ring> out;
        for (size_t k = 0; k < profile.size(); ++k) {
            float r = profile[k][0].get<float>() * 0.5f, y = profile[k][1].get<float>() - 0.5f;
            float shade = profile[k].size() > 2 ? profile[k][2].get<float>() : 1.0f;
            out.push_back({r, y, 0, 0, shade});
        }
        // Normals from the neighbouring points of the profile.
        for (size_t k = 0; k < out.size(); ++k) {
            const Ring& a = out[k == 0 ? 0 : k - 1];
            const Ring& b = out[k + 1 < out.size() ? k + 1 : k];
            float dr = b.r - a.r, dy = b.y - a.y, len = std::sqrt(dr * dr + dy * dy);
            out[k].nr = len > 0 ? dy / len : 1;
            out[k].ny = len > 0 ? -dr / len : 0;
        }
        Lathe(m, out, segments, wobble);
        if (part.value("capTop", false)) Disc(m, out.back().y, 1, segments, out.back().r);
    } else {
        throw std::runtime_error("unknown shape \"" + shape + "\"");
    }
    return m;
}

vec3 Vec(const Json& part, const char* key, vec3 fallback) {
    if (!part.contains(key)) return fallback;
    const Json& a = part[key];
    return {a.at(0).get<float>(), a.at(1).get<float>(), a.at(2).get<float>()};
}

// Euler degrees applied about z, then x, then y.
mat4 Rotation(vec3 degrees) {
    glm::quat q = glm::angleAxis(glm::radians(degrees.y), vec3(0, 1, 0)) *
                  glm::angleAxis(glm::radians(degrees.x), vec3(1, 0, 0)) *
                  glm::angleAxis(glm::radians(degrees.z), vec3(0, 0, 1));
    return glm::mat4_cast(q);
}

void Append(Mesh& into, const Mesh& from, const mat4& transform) {
    const auto base = static_cast<uint32_t>(into.v.size());
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(transform)));
    const bool mirrored = glm::determinant(glm::mat3(transform)) < 0;
    for (const Vertex& v : from.v)
        into.v.push_back({vec3(transform * glm::vec4(v.p, 1)), glm::normalize(nm * v.n), v.shade});
    for (size_t k = 0; k + 2 < from.i.size(); k += 3) {
        uint32_t a = from.i[k], b = from.i[k + 1], c = from.i[k + 2];
        if (mirrored) std::swap(b, c);
        into.i.insert(into.i.end(), {base + a, base + b, base + c});
    }
}

// Cones standing out of a sphere of diameter size.x (spread evenly by the golden angle).
Mesh Spikes(const Json& part) {
    Mesh out;
    int count = part.value("count", 12);
    float length = part.value("length", 0.3f), width = part.value("width", 0.12f);
    // Open cones: their bases sit inside the sphere.
    Mesh unit;
    const float len = std::sqrt(1.25f);
    Lathe(unit, {{0.5f, -0.5f, 1 / len, 0.5f / len}, {0, 0.5f, 1 / len, 0.5f / len}},
          part.value("segments", 6), vec3(0));
    for (int k = 0; k < count; ++k) {
        float y = 1.0f - 2.0f * (static_cast<float>(k) + 0.5f) / static_cast<float>(count);
        float r = std::sqrt(std::max(0.0f, 1 - y * y));
        float a = static_cast<float>(k) * 2.39996323f;
        vec3 dir(r * std::cos(a), y, r * std::sin(a));
        // The cone's axis (+y) turned onto dir; its base sunk a little into the sphere.
        glm::quat q = glm::rotation(vec3(0, 1, 0), dir);
        mat4 t = glm::translate(mat4(1), dir * (0.5f + length * 0.5f - 0.04f)) * glm::mat4_cast(q) *
                 glm::scale(mat4(1), vec3(width, length, width));
        Append(out, unit, t);
    }
    return out;
}

// Balls on the tips of spikes of the same count and length (a virus's club-headed spikes): "knob"
// is their diameter over the sphere's.
Mesh Knobs(const Json& part) {
    Mesh out;
    int count = part.value("count", 12);
    float length = part.value("length", 0.3f), knob = part.value("knob", 0.1f);
    Json ball = {{"segments", part.value("segments", 8)}, {"rings", part.value("rings", 4)}};
    Mesh unit = UnitSolid(ball, "sphere");
    for (int k = 0; k < count; ++k) {
        float y = 1.0f - 2.0f * (static_cast<float>(k) + 0.5f) / static_cast<float>(count);
        float r = std::sqrt(std::max(0.0f, 1 - y * y));
        float a = static_cast<float>(k) * 2.39996323f;
        vec3 dir(r * std::cos(a), y, r * std::sin(a));
        mat4 t = glm::translate(mat4(1), dir * (0.5f + length - 0.04f)) * glm::scale(mat4(1), vec3(knob));
        Append(out, unit, t);
    }
    return out;
}

float ToLinear(float c) {
    return std::pow(std::max(c, 0.0f), 2.2f);
}

template <class T>
int AddBuffer(tinygltf::Model& file, const std::vector<T>& data, int target) {
    tinygltf::Buffer& buffer = file.buffers[0];
    while (buffer.data.size() % 4) buffer.data.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = buffer.data.size();
    view.byteLength = data.size() * sizeof(T);
    view.target = target;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    buffer.data.insert(buffer.data.end(), bytes, bytes + view.byteLength);
    file.bufferViews.push_back(view);
    return static_cast<int>(file.bufferViews.size() - 1);
}

int Generate(const std::string& inPath, const std::string& outPath) {
    std::ifstream in(inPath);
    if (!in) {
        std::fprintf(stderr, "modelgen: cannot read %s\n", inPath.c_str());
        return 1;
    }
    Json description = Json::parse(in, nullptr, true, true);
    Mesh all;
    std::vector<vec3> colors;
    for (const Json& part : description.at("parts")) {
        std::string shape = part.at("shape").get<std::string>();
        vec3 size = Vec(part, "size", vec3(1)), position = Vec(part, "position", vec3(0)),
             rotation = Vec(part, "rotation", vec3(0)), color = Vec(part, "color", vec3(1));
        Mesh unit = shape == "spikes"  ? Spikes(part)
                    : shape == "knobs" ? Knobs(part)
                                       : UnitSolid(part, shape);
        mat4 place = glm::translate(mat4(1), position) * Rotation(rotation) * glm::scale(mat4(1), size);
        int copies = 1;
        vec3 offset(0), turn(0);
        if (part.contains("repeat")) {
            copies = part["repeat"].value("count", 1);
            offset = Vec(part["repeat"], "offset", vec3(0));
            turn = Vec(part["repeat"], "rotate", vec3(0));
        }
        mat4 step(1);
        for (int c = 0; c < copies; ++c) {
            size_t first = all.v.size();
            Append(all, unit, step * place);
            for (size_t k = first; k < all.v.size(); ++k) colors.push_back(color * all.v[k].shade);
            step = glm::translate(mat4(1), offset) * Rotation(turn) * step;
        }
    }
    if (all.v.size() > 65535) {
        std::fprintf(stderr, "modelgen: %s has %zu vertices, more than a model may have\n", inPath.c_str(),
                     all.v.size());
        return 1;
    }

    tinygltf::Model file;
    file.asset.version = "2.0";
    file.asset.generator = "cellstorm modelgen";
    file.buffers.resize(1);
    tinygltf::Mesh mesh;
    mesh.name = std::filesystem::path(outPath).stem().string();
    {
        std::vector<float> positions, normals, linear;
        vec3 lo(1e30f), hi(-1e30f);
        for (size_t k = 0; k < all.v.size(); ++k) {
            const Vertex& v = all.v[k];
            positions.insert(positions.end(), {v.p.x, v.p.y, v.p.z});
            normals.insert(normals.end(), {v.n.x, v.n.y, v.n.z});
            linear.insert(linear.end(),
                          {ToLinear(colors[k].x), ToLinear(colors[k].y), ToLinear(colors[k].z)});
            lo = glm::min(lo, v.p);
            hi = glm::max(hi, v.p);
        }
        std::vector<uint16_t> indices(all.i.begin(), all.i.end());
        tinygltf::Accessor pos;
        pos.bufferView = AddBuffer(file, positions, TINYGLTF_TARGET_ARRAY_BUFFER);
        pos.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        pos.type = TINYGLTF_TYPE_VEC3;
        pos.count = all.v.size();
        pos.minValues = {lo.x, lo.y, lo.z};
        pos.maxValues = {hi.x, hi.y, hi.z};
        file.accessors.push_back(pos);
        tinygltf::Accessor nor = pos;
        nor.bufferView = AddBuffer(file, normals, TINYGLTF_TARGET_ARRAY_BUFFER);
        nor.minValues.clear();
        nor.maxValues.clear();
        file.accessors.push_back(nor);
        tinygltf::Accessor col = nor;
        col.bufferView = AddBuffer(file, linear, TINYGLTF_TARGET_ARRAY_BUFFER);
        file.accessors.push_back(col);
        tinygltf::Accessor idx;
        idx.bufferView = AddBuffer(file, indices, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        idx.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
        idx.type = TINYGLTF_TYPE_SCALAR;
        idx.count = indices.size();
        file.accessors.push_back(idx);

        tinygltf::Material material;
        material.pbrMetallicRoughness.baseColorFactor = {1, 1, 1, 1};
        material.pbrMetallicRoughness.metallicFactor = 0;
        material.pbrMetallicRoughness.roughnessFactor = 0.8;
        file.materials.push_back(material);

        tinygltf::Primitive p;
        p.attributes["POSITION"] = 0;
        p.attributes["NORMAL"] = 1;
        p.attributes["COLOR_0"] = 2;
        p.indices = 3;
        p.material = 0;
        p.mode = TINYGLTF_MODE_TRIANGLES;
        mesh.primitives.push_back(p);
    }
    file.meshes.push_back(mesh);
    tinygltf::Node node;
    node.mesh = 0;
    node.name = mesh.name;
    file.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.nodes = {0};
    file.scenes.push_back(scene);
    file.defaultScene = 0;
    tinygltf::TinyGLTF writer;
    if (!writer.WriteGltfSceneToFile(&file, outPath, false, true, false, true)) {
        std::fprintf(stderr, "modelgen: cannot write %s\n", outPath.c_str());
        return 1;
    }
    // The bounds, for a renderer that shows the model at its own scale: size and center.
    vec3 lo(1e30f), hi(-1e30f);
    for (const Vertex& v : all.v) {
        lo = glm::min(lo, v.p);
        hi = glm::max(hi, v.p);
    }
    std::printf("%s: %zu vertices, %zu triangles, size [%.3g, %.3g, %.3g], center [%.3g, %.3g, %.3g]\n",
                outPath.c_str(), all.v.size(), all.i.size() / 3, hi.x - lo.x, hi.y - lo.y, hi.z - lo.z,
                (hi.x + lo.x) / 2, (hi.y + lo.y) / 2, (hi.z + lo.z) / 2);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: modelgen DESCRIPTION.json OUT.glb\n");
        return 2;
    }
    try {
        return Generate(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "modelgen: %s: %s\n", argv[1], e.what());
        return 1;
    }
}
