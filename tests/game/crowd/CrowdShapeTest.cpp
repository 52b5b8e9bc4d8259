/*
 * Checks the slot calculator behind the crowd's formations: a fixed table of points on concentric
 * rings, the flat layout that takes slots from it, and the stacked layout that spreads them over
 * three heights. Both layouts take a member count and a centre and leave their result in the
 * static Positions and Radius, which the tests read after each call. Because that state is shared,
 * it is cleared before each test. Slot order matters too, since list order decides which member
 * gets which slot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/World.h"
#include "game/crowd/CrowdShape.h"

namespace {

using Core::CrowdShape;
using engine::Vector3;

class CrowdShapeTest : public ::testing::Test {
protected:
    // Positions and Radius are static and outlive the world, so without this reset a test would
    // begin with the formation of the one before it.
    void SetUp() override {
        CrowdShape::Positions.clear();
        CrowdShape::Radius = 0;
        shape = world.CreateGameObject("Crowd Shape")->AddComponent<CrowdShape>();
    }

    /// Slots of Positions at height y.
    static int SlotsAt(float y) {
        int n = 0;
        for (const Vector3& p : CrowdShape::Positions) n += std::abs(p.y - y) < 1e-4f ? 1 : 0;
        return n;
    }

    engine::World world;
    CrowdShape* shape = nullptr;
};

TEST_F(CrowdShapeTest, TableHoldsEighteenRingsOfTheirPointCounts) {
    // The counts are written out because no single rounding of 2 * pi * ring gives them: ring 2
    // comes to 12.57 and holds 12, ring 3 comes to 18.85 and holds 19. They add up to 956.
    const int expected[18] = {1, 6, 12, 19, 25, 31, 37, 44, 50, 56, 62, 69, 75, 81, 88, 94, 100, 106};
    ASSERT_EQ(CrowdShape::CachedPositions.size(), 956u);
    size_t index = 0;
    for (int ring = 0; ring < 18; ++ring) {
        for (int j = 0; j < expected[ring]; ++j, ++index) {
            const Vector3& p = CrowdShape::CachedPositions[index];
            EXPECT_NEAR(std::hypot(p.x, p.z), 1.1f * static_cast<float>(ring), 1e-4f)
                << "ring " << ring << " point " << j;
            EXPECT_EQ(p.y, 0.0f);
        }
    }
}

TEST_F(CrowdShapeTest, RingsStartHalfAStepPastPlusXAndTurnTowardsPlusZ) {
    // Index 0 is the centre, so ring 1 starts at index 1 and ring 2 at 1 + 6 = 7. Six points are
    // 60 degrees apart, so the first sits at 30. Twelve are 30 apart, so theirs sits at 15.
    const Vector3 first = CrowdShape::CachedPositions[1];
    EXPECT_NEAR(std::atan2(first.z, first.x) * 57.29578f, 30.0f, 1e-3f);
    EXPECT_NEAR(std::hypot(first.x, first.z), 1.1f, 1e-5f);
    const Vector3 second = CrowdShape::CachedPositions[2];
    EXPECT_NEAR(std::atan2(second.z, second.x) * 57.29578f, 90.0f, 1e-3f);
    const Vector3 ring2 = CrowdShape::CachedPositions[7];
    EXPECT_NEAR(std::hypot(ring2.x, ring2.z), 2.2f, 1e-5f);
    EXPECT_NEAR(std::atan2(ring2.z, ring2.x) * 57.29578f, 15.0f, 1e-3f);
}

TEST_F(CrowdShapeTest, PointCountsDoNotDependOnTheMemberRadius) {
    shape->playerRadius = 2.0f;
    const std::vector<Vector3> points = shape->GetCirclePoints(18, {1, 2, 3});
    ASSERT_EQ(points.size(), 956u);
    EXPECT_EQ(points[0], Vector3(1, 2, 3));
    // Rings lie two member radii apart, so a radius of 2 puts ring 1 at distance 4 while the
    // number of points stays the same.
    EXPECT_NEAR(glm::distance(points[1], Vector3(1, 2, 3)), 4.0f, 1e-5f);
}

TEST_F(CrowdShapeTest, FlatRadiusReachesTheOutermostUsedSlotPlusHalfAMember) {
    struct Case {
        int members;
        float radius;
    };
    // Seven members fill the centre and ring 1, and the eighth opens ring 2, moving the radius
    // from 1.375 to 2.475. Beyond 956 members both the slots and the radius stay at their largest.
    const Case cases[] = {
        {1, 0.275f}, {7, 1.1f + 0.275f}, {8, 2.2f + 0.275f}, {956, 18.7f + 0.275f}, {5000, 18.7f + 0.275f}};
    const Vector3 c(3, 1, 40);
    for (const Case& k : cases) {
        shape->CalculateNormalShape(k.members, c);
        EXPECT_NEAR(CrowdShape::Radius, k.radius, 1e-4f) << k.members << " members";
        EXPECT_EQ(CrowdShape::Positions.size(), static_cast<size_t>(std::min(k.members, 956))) << k.members;
        EXPECT_EQ(CrowdShape::Positions.front(), c) << "the oldest member takes the centre";
    }
}

TEST_F(CrowdShapeTest, EmptyCrowdKeepsTheLatestFormation) {
    shape->CalculateTransformedShape(10, {0, 0, 0});
    const auto before = CrowdShape::Positions;
    // The centre differs from the one above, so any slot written for zero members would show up in
    // the comparison.
    shape->CalculateNormalShape(0, {9, 9, 9});
    shape->CalculateTransformedShape(0, {9, 9, 9});
    EXPECT_EQ(CrowdShape::Positions, before);
    EXPECT_NEAR(CrowdShape::Radius, 1.375f, 1e-5f);
}

TEST_F(CrowdShapeTest, StackedLayersSplitTheCrowdAsTabled) {
    struct Case {
        int members, ground, middle, top;
    };
    // Each row's layers add up to its member count. The last row just fills the 956 ground slots.
    const Case cases[] = {{1, 1, 0, 0},      {2, 2, 0, 0},        {3, 3, 0, 0},
                          {4, 3, 1, 0},      {6, 4, 1, 1},        {10, 6, 3, 1},
                          {100, 50, 33, 17}, {400, 200, 132, 68}, {1910, 956, 630, 324}};
    for (const Case& k : cases) {
        shape->CalculateTransformedShape(k.members, {0, 0.5f, 0});
        EXPECT_EQ(SlotsAt(0.5f), k.ground) << k.members;
        EXPECT_EQ(SlotsAt(3.5f), k.middle) << k.members;
        EXPECT_EQ(SlotsAt(6.5f), k.top) << k.members;
        EXPECT_EQ(CrowdShape::Positions.size(), static_cast<size_t>(k.members));
    }
}

TEST_F(CrowdShapeTest, StackedSlotsRunGroundThenMiddleThenTopEachFromItsCentre) {
    const Vector3 c(2, 1, 5);
    shape->CalculateTransformedShape(10, c);
    const auto& p = CrowdShape::Positions;
    ASSERT_EQ(p.size(), 10u);
    EXPECT_EQ(p[0], c);
    // Ten members split 6, 3 and 1, so the middle layer begins at index 6 and the top at index 9.
    EXPECT_EQ(p[6], c + Vector3(0, 3, 0));
    EXPECT_EQ(p[9], c + Vector3(0, 6, 0));
    EXPECT_NEAR(CrowdShape::Radius, 1.375f, 1e-5f) << "the ground layer alone";
}

}  // namespace
