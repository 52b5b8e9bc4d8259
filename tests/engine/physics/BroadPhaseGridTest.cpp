// The centre grid behind the pair list: whatever the layout of the items (a packed crowd, a few
// members far ahead or fallen far below, a handful spread over a long track, boxes lying on
// cell borders at negative coordinates), it finds every overlapping pair once and every item
// near a box once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "engine/physics/SpatialIndex.h"

namespace broad_phase_grid_test {
namespace {

using engine::Vector3;
using engine::physics::Aabb;
using engine::physics::CenterGrid;

// Checks a spatial grid against brute force. Each named layout builds a list of boxes, which goes
// into the grid once and is then read in two ways: as near pairs, compared with a double loop over
// the boxes, and as the items near a query box, compared with a linear scan. Pairs must match
// exactly after the overlap filter, while a query may return extra items but no repeats. A
// separate test pins down how a coordinate maps to a cell number.
constexpr float kMaxCell = 4.0f;

Aabb BoxAt(Vector3 centre, Vector3 half) {
    return {centre - half, centre + half};
}

// The maker is a plain function pointer, so the lambdas in the table must not capture anything.
struct Layout {
    const char* name;
    std::vector<Aabb> (*make)();
};

std::vector<Aabb> Disc(int count, float radius, Vector3 centre, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<Aabb> boxes;
    // Points outside the unit circle are drawn again, so the loop counts accepted boxes and the
    // result has exactly count of them.
    while (int(boxes.size()) < count) {
        const float x = u(rng), z = u(rng);
        if (x * x + z * z > 1.0f) continue;
        boxes.push_back(
            BoxAt(centre + Vector3(x * radius, 0.3f * u(rng), z * radius), Vector3(0.95f, 1.65f, 0.95f)));
    }
    return boxes;
}

const Layout kLayouts[] = {
    {"a packed crowd",
     [] {
         return Disc(250, 7.0f, {0, 1, 0}, 1);
     }},
    {"a crowd with a few members far ahead and one fallen far below",
     [] {
         std::vector<Aabb> boxes = Disc(60, 4.0f, {3, 1, -20}, 2);
         for (float z : {70.0f, 70.8f, 140.0f})
             boxes.push_back(BoxAt({3.5f, 1, z}, Vector3(0.95f, 1.65f, 0.95f)));
         boxes.push_back(BoxAt({2, -60, -19}, Vector3(0.95f, 1.65f, 0.95f)));
         boxes.push_back(BoxAt({2.5f, -59, -19.5f}, Vector3(0.95f, 1.65f, 0.95f)));
         return boxes;
     }},
    {"a handful spread over a long track",
     [] {
         std::vector<Aabb> boxes;
         for (int k = 0; k < 24; ++k) {
             const float z = -5000.0f + 431.0f * float(k);
             // The two boxes of a group differ by 1.5, 0.2 and 0.7, less than their widths of 1.9,
             // 3.3 and 1.9, so they overlap; groups are 431 apart and never meet.
             boxes.push_back(BoxAt({float(k % 3), 1, z}, Vector3(0.95f, 1.65f, 0.95f)));
             boxes.push_back(BoxAt({float(k % 3) + 1.5f, 1.2f, z + 0.7f}, Vector3(0.95f, 1.65f, 0.95f)));
         }
         return boxes;
     }},
    {"boxes on cell borders at negative coordinates, an empty box and an oversize one among them",
     [] {
         std::vector<Aabb> boxes;
         // Boxes 1.9 wide stand 1.9 apart in x, so neighbours share a face, while in z they are
         // 3.8 apart with a gap. These touching faces are this layout's only candidates for an
         // expected pair.
         for (int x = -4; x <= 0; ++x)
             for (int z = -6; z <= -2; z += 2)
                 boxes.push_back(BoxAt({1.9f * float(x), -3.3f, 1.9f * float(z)}, Vector3(0.95f)));
         boxes.push_back({Vector3(1.0f), Vector3(-1.0f)});                   // empty: meets nothing
         boxes.push_back(BoxAt({-4, -3, -6}, Vector3(10.0f, 0.5f, 10.0f)));  // too big for a cell
         boxes.push_back(BoxAt({-30, 40, 25}, Vector3(0.95f)));
         return boxes;
     }},
};

class CenterGridLayouts : public ::testing::TestWithParam<Layout> {};

// Both limits are inclusive. An inverted box fails on its negative extent, and one side over
// kMaxCell is enough to fail.
bool Gridded(const Aabb& b) {
    const Vector3 e = b.max - b.min;
    return e.x >= 0 && e.y >= 0 && e.z >= 0 && e.x <= kMaxCell && e.y <= kMaxCell && e.z <= kMaxCell;
}

TEST_P(CenterGridLayouts, FindsEveryOverlappingPairOnceAndEveryItemNearABoxOnce) {
    const std::vector<Aabb> boxes = GetParam().make();
    CenterGrid grid;
    grid.Build(boxes, kMaxCell);

    std::vector<std::pair<uint32_t, uint32_t>> found, expected;
    grid.ForEachNearPair([&](uint32_t i, uint32_t j, const Aabb& bi, const Aabb& bj) {
        EXPECT_NE(i, j);
        // The grid may name a pair in either order, so it is stored smaller index first to match
        // the expected list.
        if (engine::physics::Overlaps(bi, bj)) found.emplace_back(std::min(i, j), std::max(i, j));
    });
    for (uint32_t i = 0; i < boxes.size(); ++i)
        for (uint32_t j = i + 1; j < boxes.size(); ++j)
            if (Gridded(boxes[i]) && Gridded(boxes[j]) && engine::physics::Overlaps(boxes[i], boxes[j]))
                expected.emplace_back(i, j);
    std::sort(found.begin(), found.end());  // a pair seen twice would stay twice
    // A layout without a single overlapping pair would make the comparison pass on nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(found, expected);

    // Each item's box moved a little and a lot, and a box around nothing.
    std::vector<Aabb> queries;
    for (const Aabb& b : boxes) {
        for (Vector3 d : {Vector3(0.3f, 0, -0.4f), Vector3(-2.5f, 0.5f, 3.0f)})
            queries.push_back({b.min + d, b.max + d});
    }
    // Nothing overlaps this box, so only the check for repeats can fail on it.
    queries.push_back(BoxAt({0, 500, 0}, Vector3(1.0f)));
    for (const Aabb& q : queries) {
        std::vector<uint32_t> near, overlapping;
        grid.ForEachNear(q, [&](uint32_t i) { near.push_back(i); });
        std::sort(near.begin(), near.end());
        EXPECT_EQ(std::adjacent_find(near.begin(), near.end()), near.end()) << "an item given twice";
        for (uint32_t i = 0; i < boxes.size(); ++i) {
            if (engine::physics::Overlaps(q, boxes[i]) && (Gridded(boxes[i]) || grid.IsOversize(i)))
                overlapping.push_back(i);
        }
        // Needs both lists ascending: near was sorted above, and overlapping is filled by rising
        // index.
        EXPECT_TRUE(std::includes(near.begin(), near.end(), overlapping.begin(), overlapping.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(Grid, CenterGridLayouts, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             // Test names may not contain spaces, so the index stands in for the
                             // layout's name.
                             return "Layout" + std::to_string(info.index);
                         });

TEST(CenterGrid, CellOfACoordinateIsItsFloorWithinTheBounds) {
    const float values[] = {-2.5f, -2.0f, -1.0001f, -0.5f, -1e-30f, 0.0f, 1e-30f,
                            0.5f,  1.0f,  1.9999f,  7.0f,  3e9f,    -3e9f};
    for (float v : values) {
        for (float inv : {1.0f, 0.25f, 1.0f / 1.9f}) {
            // The product is taken in float before widening, and clamped before the cast because
            // 3e9 does not fit an int. Floor matters below zero: -2.5 * 0.25 = -0.625 gives cell
            // -1, where truncation would give 0.
            const double expected = std::clamp(std::floor(double(v * inv)), -1.0e9, 1.0e9);
            EXPECT_EQ(engine::physics::CellCoord(v, inv), int(expected)) << v << " * " << inv;
        }
    }
}

}  // namespace
}  // namespace broad_phase_grid_test
