#include "app/desktop/MeshLibrary.h"

#include <algorithm>
#include <cmath>

#include "engine/render/BoxMesh.h"

namespace cellstorm::app::desktop {

namespace {

using engine::Vector3;
constexpr float kPi = 3.14159265358979f;

// One ring of a surface of revolution: radius and height, and the outward normal in the (r, y)
// plane.
struct ProfilePoint {
    float r, y, nr, ny;
};

// Sweeps a profile (bottom to top) around the y axis. Points with r == 0 are poles: their band
// becomes a fan of single triangles instead of degenerate quads.
void Lathe(MeshData& mesh, const std::vector<ProfilePoint>& profile, int segments) {
    auto base = static_cast<uint16_t>(mesh.vertices.size());
    for (const ProfilePoint& p : profile) {
        for (int s = 0; s <= segments; ++s) {
            float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            float c = std::cos(a), sn = std::sin(a);
            mesh.vertices.push_back(
                {{p.r * c, p.y, -p.r * sn}, engine::math::Normalize({p.nr * c, p.ny, -p.nr * sn})});
        }
    }
    const int row = segments + 1;
    for (size_t i = 0; i + 1 < profile.size(); ++i) {
        for (int s = 0; s < segments; ++s) {
            auto a = static_cast<uint16_t>(base + i * row + s);
            auto b = static_cast<uint16_t>(a + 1);
            auto c = static_cast<uint16_t>(a + row);
            auto d = static_cast<uint16_t>(c + 1);
            // Angle grows counter-clockwise seen from above (x towards -z), so a, b, d runs
            // counter-clockwise seen from outside.
            if (profile[i].r > 0) mesh.indices.insert(mesh.indices.end(), {a, b, d});
            if (profile[i + 1].r > 0) mesh.indices.insert(mesh.indices.end(), {a, d, c});
        }
    }
}

// A flat disc at height y facing up (+1) or down (-1).
void Disc(MeshData& mesh, float radius, float y, float facing, int segments) {
    auto centre = static_cast<uint16_t>(mesh.vertices.size());
    Vector3 n{0, facing, 0};
    mesh.vertices.push_back({{0, y, 0}, n});
    for (int s = 0; s < segments; ++s) {
        float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
        mesh.vertices.push_back({{radius * std::cos(a), y, -radius * std::sin(a)}, n});
    }
    for (int s = 0; s < segments; ++s) {
        auto b = static_cast<uint16_t>(centre + 1 + s);
        auto c = static_cast<uint16_t>(centre + 1 + (s + 1) % segments);
        if (facing > 0) {
            mesh.indices.insert(mesh.indices.end(), {centre, b, c});
        } else {
            mesh.indices.insert(mesh.indices.end(), {centre, c, b});
        }
    }
}

// A flat quad from four corners given counter-clockwise seen from the side the normal faces.
void Quad(MeshData& mesh, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
    engine::AppendQuad(mesh.vertices, mesh.indices, a, b, c, d, n);
}

MeshData Box() {
    MeshData m;
    engine::AppendUnitBox(m.vertices, m.indices);
    return m;
}

// A ring of a sphere of the given radius, at polar angle t from the bottom pole, shifted up.
ProfilePoint SpherePoint(float t, float radius, float yShift) {
    float r = std::sin(t), y = -std::cos(t);
    if (r < 1e-6f) r = 0;
    return {radius * r, radius * y + yShift, r, y};
}

MeshData Sphere() {
    MeshData m;
    constexpr int kRings = 6;  // even, so the equator is a ring
    std::vector<ProfilePoint> profile;
    for (int i = 0; i <= kRings; ++i)
        profile.push_back(SpherePoint(kPi * static_cast<float>(i) / kRings, 0.5f, 0));
    Lathe(m, profile, 8);
    return m;
}

// Diameter 1 and `height` tall, then squeezed into the unit box in y (the renderer scales y back
// by the shape's height, which keeps the hemispheres round).
MeshData Capsule(float height) {
    MeshData m;
    height = std::max(height, 1.0f);
    const float half = (height - 1.0f) * 0.5f;  // half the straight part
    std::vector<ProfilePoint> profile = {
        SpherePoint(0, 0.5f, -half),          SpherePoint(kPi * 0.25f, 0.5f, -half),
        SpherePoint(kPi * 0.5f, 0.5f, -half), SpherePoint(kPi * 0.5f, 0.5f, half),
        SpherePoint(kPi * 0.75f, 0.5f, half), SpherePoint(kPi, 0.5f, half),
    };
    Lathe(m, profile, 8);
    for (MeshVertex& v : m.vertices) {
        v.position.y /= height;
        // Squeezing y by 1/height turns normals by the inverse: stretch their y by height.
        v.normal = engine::math::Normalize({v.normal.x, v.normal.y * height, v.normal.z});
    }
    return m;
}

MeshData Cylinder() {
    MeshData m;
    Lathe(m, {{0.5f, -0.5f, 1, 0}, {0.5f, 0.5f, 1, 0}}, 12);
    Disc(m, 0.5f, 0.5f, 1.0f, 12);
    Disc(m, 0.5f, -0.5f, -1.0f, 12);
    return m;
}

MeshData Cone() {
    MeshData m;
    // The side normal leans up by the slope: radius 0.5 over height 1.
    float len = std::sqrt(1.0f + 0.25f);
    Lathe(m, {{0.5f, -0.5f, 1.0f / len, 0.5f / len}, {0.0f, 0.5f, 1.0f / len, 0.5f / len}}, 12);
    Disc(m, 0.5f, -0.5f, -1.0f, 12);
    return m;
}

// A ring lying in xz with outer diameter 1 and a round tube of diameter `tube`.
MeshData Torus(float tube) {
    MeshData m;
    constexpr int kAround = 16, kTube = 6;
    const float r = tube * 0.5f, big = 0.5f - r;
    for (int i = 0; i <= kAround; ++i) {
        float a = 2.0f * kPi * static_cast<float>(i) / kAround;
        Vector3 dir{std::cos(a), 0, -std::sin(a)};
        for (int j = 0; j <= kTube; ++j) {
            float b = 2.0f * kPi * static_cast<float>(j) / kTube;
            Vector3 n = dir * std::cos(b) + Vector3(0, std::sin(b), 0);
            m.vertices.push_back({dir * big + n * r, n});
        }
    }
    const int row = kTube + 1;
    for (int i = 0; i < kAround; ++i) {
        for (int j = 0; j < kTube; ++j) {
            auto a = static_cast<uint16_t>(i * row + j);
            auto b = static_cast<uint16_t>(a + row);
            auto c = static_cast<uint16_t>(a + 1);
            auto d = static_cast<uint16_t>(b + 1);
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    }
    return m;
}

MeshData Plane() {
    MeshData m;
    Quad(m, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}, {0, 1, 0});
    return m;
}

// A square of side 1 in xy facing +z (particles turn it towards the camera); like the shadow's,
// its vertex colours carry the corner's position, from which the shader draws a round particle.
// Two triangles: a burst's hundreds of particles cost the driver little.
MeshData FlatDisc() {
    MeshData m;
    const Vector3 front{0, 0, 1};
    m.vertices = {{{-0.5f, -0.5f, 0}, front, {-1, -1, 0, 1}},
                  {{0.5f, -0.5f, 0}, front, {1, -1, 0, 1}},
                  {{0.5f, 0.5f, 0}, front, {1, 1, 0, 1}},
                  {{-0.5f, 0.5f, 0}, front, {-1, 1, 0, 1}}};
    // Counter-clockwise seen from +z.
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

// A square of side 1 in xz facing up; its vertex colours carry the corner's position (-1..1) in
// red and green, from which the shader draws a round shadow that fades out towards its rim.
MeshData Shadow() {
    MeshData m;
    const Vector3 up{0, 1, 0};
    m.vertices = {{{-0.5f, 0, -0.5f}, up, {-1, -1, 0, 1}},
                  {{0.5f, 0, -0.5f}, up, {1, -1, 0, 1}},
                  {{0.5f, 0, 0.5f}, up, {1, 1, 0, 1}},
                  {{-0.5f, 0, 0.5f}, up, {-1, 1, 0, 1}}};
    // Counter-clockwise seen from above (x towards -z), as Quad winds its faces.
    m.indices = {0, 3, 2, 0, 2, 1};
    return m;
}

MeshData FromModel(const engine::Model& model) {
    MeshData m;
    const engine::Vector3 size = model.bounds.Size();
    const engine::Vector3 scale{size.x > 1e-6f ? 1.0f / size.x : 1.0f, size.y > 1e-6f ? 1.0f / size.y : 1.0f,
                                size.z > 1e-6f ? 1.0f / size.z : 1.0f};
    m.vertices.reserve(model.vertices.size());
    for (const engine::ModelVertex& v : model.vertices) {
        // Scaling by s turns normals by 1/s.
        m.vertices.push_back(
            {(v.position - model.bounds.center) * scale, engine::math::Normalize(v.normal / scale), v.color});
    }
    m.indices = model.indices;
    return m;
}

}  // namespace

float MeshData::MinY() const {
    float y = 0;
    bool first = true;
    for (const MeshVertex& v : vertices) {
        y = first ? v.position.y : std::min(y, v.position.y);
        first = false;
    }
    return y;
}

MeshKey MeshKey::Capsule(float heightOverDiameter) {
    float r = std::clamp(heightOverDiameter, 1.0f, 20.0f);
    return {MeshKind::Capsule, static_cast<uint16_t>(std::lround(r * 10.0f))};
}

MeshKey MeshKey::Torus(float tubeOverDiameter) {
    float r = std::clamp(tubeOverDiameter, 0.02f, 0.5f);
    return {MeshKind::Torus, static_cast<uint16_t>(std::lround(r * 100.0f))};
}

float MeshKey::Ratio() const {
    switch (kind) {
        case MeshKind::Capsule:
            return static_cast<float>(variant) / 10.0f;
        case MeshKind::Torus:
            return static_cast<float>(variant) / 100.0f;
        default:
            return 1.0f;
    }
}

MeshData BuildMesh(MeshKey key) {
    switch (key.kind) {
        case MeshKind::Box:
            return Box();
        case MeshKind::Sphere:
            return Sphere();
        case MeshKind::Capsule:
            return Capsule(key.variant ? key.Ratio() : 2.0f);
        case MeshKind::Cylinder:
            return Cylinder();
        case MeshKind::Plane:
            return Plane();
        case MeshKind::Cone:
            return Cone();
        case MeshKind::Torus:
            return Torus(key.variant ? key.Ratio() : 0.2f);
        case MeshKind::Disc:
            return FlatDisc();
        case MeshKind::Model:
            return key.model ? FromModel(*key.model) : Box();
        case MeshKind::Shadow:
            return Shadow();
    }
    return Box();
}

std::string_view ToString(MeshKind kind) {
    switch (kind) {
        case MeshKind::Box:
            return "box";
        case MeshKind::Sphere:
            return "sphere";
        case MeshKind::Capsule:
            return "capsule";
        case MeshKind::Cylinder:
            return "cylinder";
        case MeshKind::Plane:
            return "plane";
        case MeshKind::Cone:
            return "cone";
        case MeshKind::Torus:
            return "torus";
        case MeshKind::Disc:
            return "disc";
        case MeshKind::Model:
            return "model";
        case MeshKind::Shadow:
            return "shadow";
    }
    return "?";
}

}  // namespace cellstorm::app::desktop
