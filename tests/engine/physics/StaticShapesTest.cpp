// Static shapes changed by hand between steps, with no call to say so: the next step sees the
// change (the static index is made again and the member meets the shape where it now is), and a
// step after which every static shape is written again unchanged keeps the index.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/PhysicsScene.h"
#include "tests/engine/physics/PhysicsFixture.h"

namespace physics_test {
namespace {

struct StaticChange {
    const char* name;
    std::function<void(std::vector<physics::ShapeState>&)> apply;  // shapes: ground, wall, post, member
    bool rebuilds;
};

physics::ShapeState StaticBox(const Vector3& centre, const Vector3& half, uint32_t id,
                              const Quaternion& turn = Quaternion(1, 0, 0, 0)) {
    physics::ShapeState s;
    s.geom = physics::ShapeGeom::Box(centre, turn, half);
    s.id = id;
    return s;
}

const StaticChange kChanges[] = {
    {"written again the same",
     [](auto& shapes) {
         shapes[1] = StaticBox({3, 1, 0}, {0.5f, 1, 0.5f}, 2);
     },
     false},
    {"the wall moved onto the member",
     [](auto& shapes) {
         shapes[1].geom.center = {0.6f, 1, 0};
     },
     true},
    {"the wall turned where it stands",
     [](auto& shapes) {
         shapes[1] = StaticBox({3, 1, 0}, {0.5f, 1, 0.5f}, 2, glm::angleAxis(0.7f, Vector3(0, 1, 0)));
     },
     true},
    {"another shape in the wall's place", [](auto& shapes) { shapes[1].id = 9; }, true},
    {"the wall and the post swapped", [](auto& shapes) { std::swap(shapes[1], shapes[2]); }, true},
    {"the post taken away", [](auto& shapes) { shapes.erase(shapes.begin() + 2); }, true},
    {"a member's shape left static", [](auto& shapes) { shapes.back().body = physics::kNoBody; }, true},
};

// A member standing on the ground at the origin: its body first, its capsule last in the shapes.
physics::ShapeState& AddStandingMember(physics::PhysicsScene& scene, uint32_t id) {
    physics::BodyState b;
    b.position = {0, kMemberRest, 0};
    scene.bodies.push_back(b);
    physics::ShapeState member;
    member.geom =
        physics::ShapeGeom::Capsule(b.position, {0, kMemberHeight / 2 - kMemberRadius, 0}, kMemberRadius);
    member.body = static_cast<uint32_t>(scene.bodies.size() - 1);
    member.id = id;
    return scene.shapes.emplace_back(member);
}

class StaticShapesChangedByHand : public ::testing::TestWithParam<StaticChange> {};

TEST_P(StaticShapesChangedByHand, TheNextStepSeesThem) {
    physics::PhysicsScene scene;
    scene.shapes.push_back(StaticBox({0, -0.5f, 0}, {10, 0.5f, 10}, 1));  // ground
    scene.shapes.push_back(StaticBox({3, 1, 0}, {0.5f, 1, 0.5f}, 2));     // wall
    scene.shapes.push_back(StaticBox({-4, 1, 2}, {0.5f, 1, 0.5f}, 3));    // post
    AddStandingMember(scene, 4);
    for (int i = 0; i < 10; ++i) scene.Step(kStep);
    const uint64_t builds = scene.StaticIndexBuilds();
    const float x = scene.bodies[0].position.x;
    ASSERT_NEAR(x, 0.0f, 1e-3f);

    GetParam().apply(scene.shapes);
    for (int i = 0; i < 10; ++i) scene.Step(kStep);
    EXPECT_EQ(scene.StaticIndexBuilds(), builds + (GetParam().rebuilds ? 1 : 0));
    if (std::string(GetParam().name) == "the wall moved onto the member") {
        EXPECT_LT(scene.bodies[0].position.x, -0.1f);  // pushed out of the wall's new place
    } else {
        EXPECT_NEAR(scene.bodies[0].position.x, x, 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(PhysicsScene, StaticShapesChangedByHand, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<StaticChange>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

// A static shape made a trigger where it stands keeps its place in the index, and from the next
// step on it holds nothing up: the member on it drops through and is reported inside it.
TEST(PhysicsScene, AStaticShapeMadeATriggerWhereItStands) {
    physics::PhysicsScene scene;
    scene.shapes.push_back(StaticBox({0, -0.5f, 0}, {10, 0.5f, 10}, 1));  // ground
    AddStandingMember(scene, 2).listens = true;
    for (int i = 0; i < 10; ++i) scene.Step(kStep);
    ASSERT_NEAR(scene.bodies[0].position.y, kMemberRest, 0.02f);
    ASSERT_TRUE(scene.Touching().size() == 1 && !scene.Touching()[0].trigger);
    const uint64_t builds = scene.StaticIndexBuilds();

    scene.shapes[0].trigger = true;
    for (int i = 0; i < 10; ++i) scene.Step(kStep);
    EXPECT_EQ(scene.StaticIndexBuilds(), builds);
    EXPECT_LT(scene.bodies[0].position.y, kMemberRest - 0.1f);
    ASSERT_EQ(scene.Touching().size(), 1u);
    EXPECT_TRUE(scene.Touching()[0].trigger);
}

}  // namespace
}  // namespace physics_test
