#include <gtest/gtest.h>

#include "engine/core/World.h"

using namespace engine;

namespace {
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

    a->transform().SetParent(&p->transform(), true);
    ExpectNear(a->transform().GetPosition(), {1, 2, 3});
    ExpectNear(a->transform().GetLocalPosition(), {-4, 2, 3});

    b->transform().SetParent(&p->transform(), false);
    ExpectNear(b->transform().GetLocalPosition(), {1, 2, 3});
    ExpectNear(b->transform().GetPosition(), {6, 2, 3});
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
    EXPECT_EQ(w.Find("Root/A/B C"), b);
}

struct EulerCase {
    Vector3 degrees;
};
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
    e.y += 123;
    o->transform().SetEulerAngles(e);
    Vector3 after = o->transform().GetEulerAngles();
    EXPECT_NEAR(after.x, 20, 1e-3);
    EXPECT_NEAR(after.y, 123, 1e-3);
}
