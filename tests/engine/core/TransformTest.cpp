/*
 * Checks that transforms compose through the parent chain and that their cached results agree with
 * the plain calculation. Small cases with hand-worked numbers cover parenting, path lookup and
 * Euler angles. Two longer tests then apply thousands of pseudo-random moves to a hierarchy and
 * compare reads with a reference: one with the product of the local poses within a tolerance, the
 * other with the full calculation bit for bit. Both use fixed seeds, so a failure comes back at
 * the same step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdint>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <map>
#include <vector>

#include "engine/core/World.h"

using namespace engine;

namespace {
// Uses EXPECT rather than ASSERT, so one call reports every axis that is off. The reported line is
// the one in here, not the caller's.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Transform, ChildWorldPoseFollowsParent) {
    World w;
    GameObject* p = w.CreateGameObject("P");
    GameObject* c = w.CreateGameObject("C", &p->transform());
    c->transform().SetLocalPosition({1, 0, 0});
    p->transform().SetPosition({0, 0, 10});
    // A yaw of 90 degrees turns the child's +x offset into -z, so it lands at 10 - 1 = 9. Doubling
    // the parent's scale below stretches the offset to 2 and gives 8, while the inverse still
    // returns the local (1, 0, 0).
    p->transform().SetEulerAngles({0, 90, 0});
    ExpectNear(c->transform().GetPosition(), {0, 0, 9});
    p->transform().SetLocalScale({2, 2, 2});
    ExpectNear(c->transform().GetPosition(), {0, 0, 8});
    ExpectNear(p->transform().InverseTransformPoint(c->transform().GetPosition()), {1, 0, 0});
}

TEST(Transform, SetParentKeepsWorldPositionOrLocalPosition) {
    World w;
    GameObject* p = w.CreateGameObject("P");
    p->transform().SetPosition({5, 0, 0});
    GameObject* a = w.CreateGameObject("A");
    a->transform().SetPosition({1, 2, 3});
    GameObject* b = w.CreateGameObject("B");
    b->transform().SetPosition({1, 2, 3});

    // With true the world position is kept and the local one is worked out anew: 1 - 5 = -4 on x.
    a->transform().SetParent(&p->transform(), true);
    ExpectNear(a->transform().GetPosition(), {1, 2, 3});
    ExpectNear(a->transform().GetLocalPosition(), {-4, 2, 3});

    // With false the local numbers stay and the object jumps in the world: 5 + 1 = 6 on x.
    b->transform().SetParent(&p->transform(), false);
    ExpectNear(b->transform().GetLocalPosition(), {1, 2, 3});
    ExpectNear(b->transform().GetPosition(), {6, 2, 3});
    // Children are listed in the order they were attached, and an index past the end gives null.
    EXPECT_EQ(p->transform().GetChild(0), &a->transform());
    EXPECT_EQ(p->transform().GetChild(1), &b->transform());
    EXPECT_EQ(p->transform().GetChild(2), nullptr);
}

TEST(Transform, FindByChildPath) {
    World w;
    GameObject* root = w.CreateGameObject("Root");
    GameObject* a = w.CreateGameObject("A", &root->transform());
    GameObject* b = w.CreateGameObject("B C", &a->transform());
    b->SetActive(false);
    EXPECT_EQ(root->transform().Find("A/B C"), &b->transform()) << "inactive children are found too";
    EXPECT_EQ(root->transform().Find("A/missing"), nullptr);
    EXPECT_EQ(root->transform().Find(""), &root->transform());
    // A search from the world starts with the root's own name, while one from a transform starts
    // at its children.
    EXPECT_EQ(w.Find("Root/A/B C"), b);
}

struct EulerCase {
    Vector3 degrees;
};
// Compares rotations and not angles, since different triples can mean the same turn: a yaw of 370
// is a yaw of 10. The absolute value of the dot product is taken because q and -q are the same
// rotation.
class EulerRoundTrip : public ::testing::TestWithParam<EulerCase> {};
TEST_P(EulerRoundTrip, EulerAnglesSurviveAQuaternion) {
    Vector3 d = GetParam().degrees;
    Vector3 back = math::ToEuler(math::Euler(d));
    Quaternion q1 = math::Euler(d), q2 = math::Euler(back);
    EXPECT_NEAR(std::fabs(glm::dot(q1, q2)), 1.0f, 1e-5f) << back.x << "," << back.y << "," << back.z;
}
INSTANTIATE_TEST_SUITE_P(Table, EulerRoundTrip,
                         ::testing::Values(EulerCase{{20, 0, 0}}, EulerCase{{20, 370, 0}}, EulerCase{{0, 90, 0}},
                                           EulerCase{{40, 0, 0}}, EulerCase{{10, 45, 30}},
                                           EulerCase{{-30, 200, 5}}));

TEST(Transform, TiltAboutXIsKeptWhileYawChanges) {
    World w;
    GameObject* o = w.CreateGameObject("O");
    o->transform().SetEulerAngles({20, 0, 0});
    Vector3 e = o->transform().GetEulerAngles();
    EXPECT_NEAR(e.x, 20, 1e-3);
    // Reads the angles, changes one and writes them all back. That works only if the read gives x
    // = 20 itself and not another triple for the same rotation.
    e.y += 123;
    o->transform().SetEulerAngles(e);
    Vector3 after = o->transform().GetEulerAngles();
    EXPECT_NEAR(after.x, 20, 1e-3);
    EXPECT_NEAR(after.y, 123, 1e-3);
}

// World poses are cached and marked stale down the tree by flags; whatever order moves, re-parents
// and reads come in, a read gives what the local poses compose to (position and rotation). Reads
// are scattered so that most of the tree is left unread (and stale) between moves, as a crowd's
// models are. And a stamp for the turn and scale, once seen, always comes with the same columns.
TEST(Transform, ReadsAfterAnyMixOfMovesAndReparentingMatchTheComposedLocalPoses) {
    World w;
    std::vector<Transform*> nodes;
    nodes.push_back(&w.CreateGameObject("Root")->transform());
    // Node i hangs under node (i - 1) / 2, which makes a binary tree: 1 and 2 under the root, 7
    // and 8 under node 3. Re-parenting changes this shape during the run.
    for (int i = 1; i < 9; ++i) nodes.push_back(&w.CreateGameObject("N", nodes[(i - 1) / 2])->transform());
    // The reference for positions: walks from the node to its root and puts each local matrix on
    // the left, ending with root * ... * node. It uses local values only, so no cached world pose
    // can leak in.
    auto composed = [](const Transform& t) {
        Matrix4 m(1.0f);
        for (const Transform* p = &t; p; p = p->GetParent()) {
            Matrix4 local = glm::translate(Matrix4(1.0f), p->GetLocalPosition()) * glm::mat4_cast(p->GetLocalRotation()) *
                            glm::scale(Matrix4(1.0f), p->GetLocalScale());
            m = local * m;
        }
        return Vector3(m[3]);
    };
    auto composedRotation = [](const Transform& t) {
        Quaternion q(1, 0, 0, 0);
        for (const Transform* p = &t; p; p = p->GetParent()) q = p->GetLocalRotation() * q;
        return q;
    };
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low bits, which repeat with short periods in a generator that wraps at a power
        // of two.
        return (seed >> 8) % n;
    };
    // Gives -5 to 4.95 in steps of 0.05; multiplied by 30 it serves as a yaw of -150 to 148.5
    // degrees.
    auto value = [&] { return float(int(next(200)) - 100) * 0.05f; };
    std::map<uint64_t, std::array<float, 12>> named;  // each stamp seen, with the columns it came with
    for (int step = 0; step < 3000; ++step) {
        Transform& t = *nodes[next(static_cast<uint32_t>(nodes.size()))];
        // Seven of the ten values change something and the other three read, so changes pile up
        // between reads.
        switch (next(10)) {
            case 0:
            case 1: t.SetLocalPosition({value(), value(), value()}); break;
            case 2: t.SetPosition({value(), value(), value()}); break;
            case 3: t.SetLocalEulerAngles({0, value() * 30.0f, 0}); break;
            // The scale is the same on all axes. Uneven scales under turned children would shear,
            // and no position, rotation and scale could then express the world matrix.
            case 4: t.SetLocalScale(Vector3(1.0f + 0.1f * float(next(5)))); break;
            case 6: t.SetRotation(math::Euler({value() * 10.0f, value() * 30.0f, 0})); break;
            case 5: {
                // May pick the node itself or one of its descendants, so refused calls are part of
                // the mix.
                Transform& to = *nodes[next(static_cast<uint32_t>(nodes.size()))];
                t.SetParent(&to, next(2) == 0);  // refused when it would make a cycle
                break;
            }
            default: {
                Vector3 read;
                const Matrix4* matrix;
                uint64_t stamp;
                // Half of the reads use the separate getters and half the combined call; both must
                // satisfy the same checks.
                if (next(2) == 0) {
                    read = t.GetPosition();
                    matrix = &t.GetLocalToWorldMatrix();
                    stamp = t.LinearStamp();
                } else {
                    matrix = &t.ReadWorldPosition(read, stamp);
                }
                // The first twelve floats of a column-major matrix are its x, y and z columns. The
                // translation in the fourth column is left out, because moving a node need not
                // change its stamp.
                std::array<float, 12> columns;
                std::memcpy(columns.data(), glm::value_ptr(*matrix), sizeof columns);
                // emplace leaves an existing entry alone, so a stamp seen before is compared with
                // the columns it first came with. The map is shared by all nodes, so two nodes
                // with one stamp must agree too.
                const auto known = named.emplace(stamp, columns);
                ASSERT_NE(stamp, 0u);
                ASSERT_EQ(std::memcmp(known.first->second.data(), columns.data(), sizeof columns), 0)
                    << "step " << step << ": stamp " << stamp << " came with other columns before";
                const Vector3 want = composed(t);
                // The tolerance grows with the distance, as float error does: at 20 units it is
                // 0.021.
                ASSERT_NEAR(read.x, want.x, 1e-3f * (1 + std::abs(want.x))) << "step " << step;
                ASSERT_NEAR(read.y, want.y, 1e-3f * (1 + std::abs(want.y))) << "step " << step;
                ASSERT_NEAR(read.z, want.z, 1e-3f * (1 + std::abs(want.z))) << "step " << step;
                // The world rotation (what a child's world setters build on) is never an old one.
                ASSERT_NEAR(std::abs(glm::dot(t.GetRotation(), composedRotation(t))), 1.0f, 1e-4f) << "step " << step;
            }
        }
    }
}

TEST(Transform, ShortcutReadsGiveTheBitsOfTheFullWork) {
    // A dirty member read off its parent's matrix must hold the bits its own matrix will, and an
    // inverse remembered from an earlier placing those of inverting the matrix now: the game's
    // results are compared bit for bit between builds and runs.
    World w;
    std::vector<Transform*> parents;
    std::vector<Transform*> members;
    // Parents 0, 2 and 4 are only moved, 1 and 5 are also turned, and 3 is turned and scaled, so a
    // shortcut is tried on each kind of matrix.
    for (int i = 0; i < 6; ++i) {  // more parents than inverses are remembered
        Transform& p = w.CreateGameObject("P")->transform();
        p.SetLocalPosition({0.3f * float(i), 0.1f, -1.7f * float(i)});
        if (i % 2) p.SetLocalEulerAngles({0, 17.0f * float(i), 0});
        if (i == 3) p.SetLocalScale(Vector3(1.25f));
        parents.push_back(&p);
        for (int k = 0; k < 3; ++k) members.push_back(&w.CreateGameObject("M", &p)->transform());
    }
    // Compares bytes, which is stricter than ==: 0.0 and -0.0 count as different.
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    uint32_t seed = 99;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 2000; ++step) {
        Transform& m = *members[next(static_cast<uint32_t>(members.size()))];
        switch (next(4)) {
            case 0: m.SetLocalPosition({0.37f * float(next(50)) - 9, 0.11f * float(next(9)), 0.53f * float(next(40))}); break;
            // Moving a parent changes the world position of its three members without touching
            // them.
            case 1: parents[next(6)]->Translate({0.013f * float(next(7)), 0, 0.29f}); break;
            case 2: {
                // Drawn independently of m, so it is often not the parent that SetPosition has
                // just worked with.
                Transform& p = *parents[next(6)];
                const Vector3 target{0.7f * float(next(30)) - 10, 0.2f, 3.1f * float(next(20))};
                m.SetPosition(target);
                const Matrix4 inverse = glm::inverse(p.GetLocalToWorldMatrix());
                ASSERT_TRUE(same(p.GetWorldToLocalMatrix(), inverse)) << "step " << step;
                break;
            }
            default: {
                Vector3 read;
                // Has to come before GetPosition, which could bring the member's own matrix up to
                // date and leave the shortcut nothing to do.
                m.ReadWorldPosition(read);
                const Vector3 full = m.GetPosition();
                ASSERT_TRUE(same(read, full)) << "step " << step;
            }
        }
    }
}
