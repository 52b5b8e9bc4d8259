// Built into the desktop test binary only (it links app_desktop, which defines this).
#ifdef CELLSTORM_HAS_DESKTOP

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/desktop/MeshLibrary.h"

using namespace cellstorm::app::desktop;
using engine::Vector3;

namespace {

// Builds a mesh for each listed key and checks the geometry a renderer depends on: extent, unit
// normals, index range and winding. Capsule and torus keys carry a ratio, which changes the shape
// itself, so the capsule appears with two of them. The last two tests look at that ratio, first
// through the roundness of the capsule's ends and then through the rounding and clamping done when
// a key is made.
const MeshKey kKeys[] = {
    {MeshKind::Box, 0},    {MeshKind::Sphere, 0}, MeshKey::Capsule(2.0f), MeshKey::Capsule(3.5f), {MeshKind::Cylinder, 0},
    {MeshKind::Plane, 0},  {MeshKind::Cone, 0},   MeshKey::Torus(0.2f),   {MeshKind::Disc, 0},
};

TEST(MeshLibraryTest, EveryMeshFillsTheUnitBoxWithUnitNormalsAndValidIndices) {
    for (MeshKey key : kKeys) {
        SCOPED_TRACE(std::string(ToString(key.kind)) + " " + std::to_string(key.variant));
        MeshData m = BuildMesh(key);
        ASSERT_FALSE(m.indices.empty());
        // Indices are read in threes, one triangle each.
        ASSERT_EQ(m.indices.size() % 3, 0u);
        Vector3 lo(1e9f), hi(-1e9f);
        for (const MeshVertex& v : m.vertices) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
            EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
        }
        // An index past the end would make later lookups read outside the vertex array, so the
        // test stops here at once.
        for (uint16_t i : m.indices) ASSERT_LT(i, m.vertices.size());
        EXPECT_NEAR(lo.x, -0.5f, 1e-4f);
        EXPECT_NEAR(hi.x, 0.5f, 1e-4f);
        EXPECT_GE(lo.y, -0.5f - 1e-4f);
        EXPECT_LE(hi.y, 0.5f + 1e-4f);
        // A torus has some height but less than a full unit, so like the plane it only has to stay
        // within the box in y.
        bool flatInY = key.kind == MeshKind::Plane || key.kind == MeshKind::Torus;
        bool flatInZ = key.kind == MeshKind::Disc;
        if (!flatInY) {
            EXPECT_NEAR(hi.y - lo.y, 1.0f, 1e-4f);
        }
        if (!flatInZ) {
            EXPECT_NEAR(hi.z - lo.z, 1.0f, 1e-4f);
        }
    }
}

// A face wound counter-clockwise about its outward normal has a cross product that agrees with
// the normals of its vertices; the renderer's culling relies on it.
TEST(MeshLibraryTest, EveryTriangleIsWoundAboutItsOutwardNormal) {
    for (MeshKey key : kKeys) {
        SCOPED_TRACE(ToString(key.kind));
        MeshData m = BuildMesh(key);
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            const MeshVertex& a = m.vertices[m.indices[t]];
            const MeshVertex& b = m.vertices[m.indices[t + 1]];
            const MeshVertex& c = m.vertices[m.indices[t + 2]];
            // The cross product points to the side from which a, b, c run counter-clockwise, and
            // its length is twice the triangle's area.
            Vector3 face = glm::cross(b.position - a.position, c.position - a.position);
            ASSERT_GT(glm::length(face), 1e-7f) << "degenerate triangle " << t / 3;
            // Only the sign of the dot product counts, so the sum of the normals need not be
            // averaged.
            Vector3 n = a.normal + b.normal + c.normal;
            ASSERT_GT(glm::dot(face, n), 0.0f) << "triangle " << t / 3 << " faces inwards";
        }
    }
}

TEST(MeshLibraryTest, AMemberCapsuleIsLowPolyAndKeepsRoundEnds) {
    EXPECT_LE(BuildMesh(MeshKey::Capsule(2.0f)).TriangleCount(), 90u);
    // Stretched back to its height, a variant's ends are hemispheres of radius 0.5: every vertex
    // lies half a unit from the axis segment.
    for (float ratio : {1.0f, 2.0f, 4.0f}) {
        MeshKey key = MeshKey::Capsule(ratio);
        // The key rounds and clamps the ratio it is given, so the height has to be read back from
        // it.
        float h = key.Ratio();
        // Half the length of the straight part: a ratio of 2 gives 0.5, and a ratio of 1 gives 0,
        // a plain sphere.
        float straight = (h - 1.0f) * 0.5f;
        for (const MeshVertex& v : BuildMesh(key).vertices) {
            Vector3 p{v.position.x, v.position.y * h, v.position.z};
            // The nearest point of the axis segment. At ratio 2 the top vertex is stretched from
            // 0.5 to 1, clamps to 0.5 and so lies 0.5 away.
            Vector3 axis{0, std::clamp(p.y, -straight, straight), 0};
            EXPECT_NEAR(glm::length(p - axis), 0.5f, 1e-4f) << "ratio " << ratio;
        }
    }
}

TEST(MeshLibraryTest, VariantsAreQuantisedAndClamped) {
    struct Case {
        MeshKey key;
        float ratio;
    };
    // Capsule ratios are held to 1 through 20 and a torus ratio to at most 0.5; values in between
    // go to a nearby step, such as 2.04 to 2.0.
    const Case cases[] = {{MeshKey::Capsule(2.04f), 2.0f}, {MeshKey::Capsule(0.3f), 1.0f}, {MeshKey::Capsule(50), 20.0f},
                          {MeshKey::Torus(0.123f), 0.12f}, {MeshKey::Torus(0.9f), 0.5f}};
    for (const Case& c : cases) EXPECT_NEAR(c.key.Ratio(), c.ratio, 1e-5f);
    // 1.99 has to round up to meet 2.01 at 2.0; cutting digits off would split them into two keys.
    EXPECT_EQ(MeshKey::Capsule(2.01f), MeshKey::Capsule(1.99f)) << "nearly equal members share one batch";
}

}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP
