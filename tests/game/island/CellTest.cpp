/*
 * Checks how a cell walks between way points: a physics step sets a velocity towards the target,
 * turns the cell and, on arrival, moves on to a linked point. The single-step tests call
 * FixedUpdate directly on a kinematic body, so they read what one step asks for while the cell
 * stays in place. The last test makes the body dynamic and lets the world's frames carry it around
 * a closed path.
 */
#include "game/island/Cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "tests/game/island/IslandRig.h"

namespace {

using cellstorm::test::IslandRig;

/// One cell at the origin heading for a target way point that links on to a second one.
class CellTest : public ::testing::Test {
protected:
    CellTest() {
        engine::World& w = *rig.world;
        target = w.CreateGameObject("Target")->AddComponent<Island::WayPoint>();
        next = w.CreateGameObject("Next")->AddComponent<Island::WayPoint>();
        next->transform().SetPosition({-20.0f, 0.0f, 0.0f});
        // A single link leaves one possible choice on arrival, so the tests can name the next
        // target.
        target->linkedPoints = {next};
        engine::GameObject* o = w.CreateGameObject("Cell");
        o->transform().SetPosition({0.0f, 0.5f, 0.0f});
        body = o->AddComponent<engine::Rigidbody>();
        body->useGravity = false;
        body->isKinematic = true;  // the test reads the velocity the cell asks for, without it moving
        cell = o->AddComponent<Island::Cell>();
        cell->speed = 2.0f;
        cell->rotateSpeed = 5.0f;
        cell->targetWayPoint = target;
    }
    IslandRig rig;
    Island::WayPoint* target = nullptr;
    Island::WayPoint* next = nullptr;
    engine::Rigidbody* body = nullptr;
    Island::Cell* cell = nullptr;
};

// A target position and what one step from the fixture's cell should give. expectArrived means
// that the step moved on to the linked point.
struct StepCase {
    const char* name;
    engine::Vector3 target;
    engine::Vector3 expectVelocity;
    bool expectArrived;
};

class CellStepTest : public CellTest, public ::testing::WithParamInterface<StepCase> {};

// Arrival counts only the distance in x and z, but the speed is spread over the full 3D direction
// before y is dropped. FarOnTheLevel has length 5 and gives 2 * 3/5 = 1.2 and 2 * 4/5 = 1.6.
// CloseButHigh is 0.9 away on the flat and about 5.08 in space, so it arrives with an x velocity
// of only about 0.35.
TEST_P(CellStepTest, AStepWalksFlatTowardsTheTargetAndArrivesWithinOneUnitWhateverTheHeight) {
    const StepCase& c = GetParam();
    target->transform().SetPosition(c.target);
    cell->FixedUpdate();
    const engine::Vector3 v = body->GetVelocity();
    EXPECT_NEAR(v.x, c.expectVelocity.x, 1e-4f);
    // Exact, not near: the body has no gravity, so a leftover in y would slowly lift or sink the
    // cell.
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_NEAR(v.z, c.expectVelocity.z, 1e-4f);
    EXPECT_EQ(cell->targetWayPoint.Get(), c.expectArrived ? next : target);
}

// From (0, 0.5, 0) at speed 2; the direction includes the height difference.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellStepTest,
    ::testing::Values(StepCase{"FarOnTheLevel", {3.0f, 0.5f, 4.0f}, {1.2f, 0.0f, 1.6f}, false},
                      StepCase{"CloseButHigh", {0.9f, 5.5f, 0.0f}, {2.0f * 0.9f / std::sqrt(0.81f + 25.0f), 0.0f, 0.0f}, true},
                      StepCase{"JustOutside", {0.0f, 0.5f, 1.01f}, {0.0f, 0.0f, 2.0f}, false},
                      StepCase{"StraightAbove", {0.0f, 6.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CellTest, ItTurnsTowardsTheTargetAtItsRateAndKeepsItsRotationStraightBelowOne) {
    target->transform().SetPosition({10.0f, 0.5f, 0.0f});  // due +x: a 90-degree turn from +z
    cell->FixedUpdate();
    // The turn is a Slerp by rotateSpeed times the step, 5 * 0.02 = 0.1. A 90-degree turn covers 9
    // degrees in the first step, so y is sin(4.5 degrees), about 0.078.
    const float expected = engine::math::Slerp(engine::Quaternion(1, 0, 0, 0),
                                               engine::math::LookRotation({1, 0, 0}), 5.0f * 0.02f)
                               .y;
    EXPECT_NEAR(cell->transform().GetRotation().y, expected, 1e-5f);

    const engine::Quaternion before = cell->transform().GetRotation();
    // Without horizontal distance there is no heading to turn to. This step also arrives, and the
    // linked point lies towards -x, so turning to the new target in the same step would change the
    // rotation.
    target->transform().SetPosition({0.0f, 9.0f, 0.0f});
    cell->FixedUpdate();
    EXPECT_EQ(cell->transform().GetRotation(), before);
}

TEST_F(CellTest, WithoutATargetItNeitherTurnsNorChangesItsVelocity) {
    cell->targetWayPoint = nullptr;
    // A velocity other than zero shows that the step leaves it alone and doesn't stop the cell.
    body->SetVelocity({0.3f, 0.0f, -0.2f});
    cell->transform().SetRotation(engine::math::Euler({0, 40, 0}));
    const engine::Quaternion before = cell->transform().GetRotation();
    cell->FixedUpdate();
    EXPECT_EQ(body->GetVelocity(), engine::Vector3(0.3f, 0.0f, -0.2f));
    EXPECT_EQ(cell->transform().GetRotation(), before);
}

TEST_F(CellTest, WalkingTheNetworkForAWhileKeepsTheCellOnItsLinks) {
    // A square of linked points; the cell walks for real, through the physics step.
    body->isKinematic = false;
    cell->speed = 4.0f;
    engine::World& w = *rig.world;
    std::vector<Island::WayPoint*> square;
    const engine::Vector3 corners[] = {{5, 0, 5}, {-5, 0, 5}, {-5, 0, -5}, {5, 0, -5}};
    for (const auto& c : corners) {
        square.push_back(w.CreateGameObject("Corner")->AddComponent<Island::WayPoint>());
        square.back()->transform().SetPosition(c);
    }
    // One-way links close the ring, with 3 leading back to 0, so the order of the targets is
    // fixed.
    for (size_t i = 0; i < 4; ++i) square[i]->linkedPoints = {square[(i + 1) % 4]};
    cell->targetWayPoint = square[0];
    std::set<Island::WayPoint*> visited;
    for (int i = 0; i < 1000; ++i) {  // 20 s at 4 units a second: several laps
        rig.Tick();
        visited.insert(cell->targetWayPoint.Get());
        const engine::Vector3 p = cell->transform().GetPosition();
        // The corners have coordinates of 5, so the limit leaves 1.5 units of room outside the
        // path.
        ASSERT_LT(std::max(std::abs(p.x), std::abs(p.z)), 6.5f) << "strayed off the square at frame " << i;
        ASSERT_NEAR(p.y, 0.5f, 1e-4f);
    }
    EXPECT_EQ(visited.size(), 4u);
}

}  // namespace
