// Trigger and collision callbacks, switching colliders off and removing them, overlap queries.

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

#include "tests/engine/physics/PhysicsFixture.h"

namespace physics_test {
namespace {

class PhysicsEvents : public PhysicsFixture {};

TEST_F(PhysicsEvents, TriggerEnterFiresOncePerEntryOnBothSidesAndAgainAfterLeaving) {
    ContactLog* gate = nullptr;
    Trigger("Gate", {0, 2, 0}, {5, 4, 1}, &gate);
    // A static collider inside the trigger: no side has a body, so it is never reported.
    Sphere("Rock", {1.5f, 1, 0}, 0.3f, false);
    GameObject* m = Member("M", {0, kMemberRest, -3});
    auto* own = m->AddComponent<ContactLog>();
    Body(m).useGravity = false;
    Body(m).SetVelocity({0, 0, 5});

    Seconds(1.2f);  // straight through the gate
    EXPECT_EQ(gate->triggers, (std::vector<std::string>{"M"}));
    EXPECT_EQ(own->triggers, (std::vector<std::string>{"Gate"}));
    EXPECT_NEAR(Pos(m).z, 3.0f, 1e-3f) << "a trigger does not push";
    EXPECT_NEAR(Pos(m).x, 0.0f, 1e-5f);

    Body(m).SetVelocity({0, 0, -5});
    Seconds(0.6f);  // back to the middle of the gate, then stay there
    Body(m).SetVelocity({0, 0, 0});
    Seconds(0.5f);
    EXPECT_EQ(gate->triggers, (std::vector<std::string>{"M", "M"}))
        << "a second entry fires again, staying does not";
    EXPECT_EQ(own->triggers.size(), 2u);
}

TEST_F(PhysicsEvents, CollisionEnterTellsEachBodyAboutTheOtherOnce) {
    physics.SetGravity({0, 0, 0});
    GameObject* a = Sphere("A", {-3, 0, 0}, 0.5f, true);
    GameObject* b = Sphere("B", {3, 0, 0}, 0.5f, true);
    b->SetTag("Enemy");
    auto* logA = a->AddComponent<ContactLog>();
    auto* logB = b->AddComponent<ContactLog>();
    Body(a).SetVelocity({4, 0, 0});
    Body(b).SetVelocity({-4, 0, 0});

    Seconds(1.5f);  // they meet after 0.625 s and stay in contact
    ASSERT_EQ(logA->collisions, (std::vector<std::string>{"B"}));
    ASSERT_EQ(logB->collisions, (std::vector<std::string>{"A"}));
    const Collision& hit = logA->collisionData[0];
    EXPECT_EQ(hit.collider, b->GetComponent<SphereCollider>());
    EXPECT_EQ(hit.rigidbody, &Body(b));
    EXPECT_EQ(hit.tag, "Enemy");
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f) << "from the other body towards this one";
    EXPECT_NEAR(hit.point.x, 0.0f, 0.1f);
    EXPECT_NEAR(hit.relativeVelocity.x, -8.0f, 1e-3f);
    EXPECT_NEAR(logB->collisionData[0].normal.x, 1.0f, 1e-3f);
    EXPECT_GE(Pos(b).x - Pos(a).x, 1.0f - 0.01f) << "they do not pass into each other";
}

struct SwitchOff {
    const char* name;
    std::function<void(GameObject*, bool)> set;  // (object, on)
};

class PhysicsSwitchOff : public PhysicsFixture, public ::testing::WithParamInterface<SwitchOff> {};

TEST_P(PhysicsSwitchOff, SwitchingOffAndOnInsideATriggerDoesNotReplayTheEntry) {
    ContactLog* gate = nullptr;
    Trigger("Gate", {0, 2, 0}, {5, 4, 1}, &gate);
    GameObject* m = Member("M", {0, kMemberRest, 0});
    Body(m).useGravity = false;
    Tick();
    ASSERT_EQ(gate->triggers.size(), 1u);

    GetParam().set(m, false);
    Tick(5);
    GetParam().set(m, true);
    Tick(5);
    EXPECT_EQ(gate->triggers.size(), 1u) << "still inside, as before it was switched off";

    m->transform().SetPosition({0, kMemberRest, 4});
    Tick();
    m->transform().SetPosition({0, kMemberRest, 0});
    Tick();
    EXPECT_EQ(gate->triggers.size(), 2u) << "a real new entry still fires";
}

INSTANTIATE_TEST_SUITE_P(Ways, PhysicsSwitchOff,
                         ::testing::Values(SwitchOff{"DisabledCollider",
                                                     [](GameObject* o, bool on) {
                                                         o->GetComponent<CapsuleCollider>()->SetEnabled(on);
                                                     }},
                                           SwitchOff{"InactiveObject",
                                                     [](GameObject* o, bool on) { o->SetActive(on); }},
                                           SwitchOff{"DisabledBody",
                                                     [](GameObject* o, bool on) {
                                                         o->GetComponent<Rigidbody>()->SetEnabled(on);
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsEvents, PairKeptForASwitchedOffSideHoldsWhileOtherPairsGoOnBeginAndEnd) {
    // Made in this order, so the gate's pair with A comes before its pairs with B and C.
    ContactLog* gate = nullptr;
    Trigger("Gate", {0, 2, 0}, {5, 4, 1}, &gate);
    GameObject* a = Member("A", {-1.5f, kMemberRest, 0});
    GameObject* b = Member("B", {0, kMemberRest, 0});
    GameObject* c = Member("C", {1.5f, kMemberRest, -4});
    for (GameObject* o : {a, b, c}) Body(o).useGravity = false;
    auto* capsuleA = a->GetComponent<CapsuleCollider>();
    auto move = [](GameObject* o, float z) {
        o->transform().SetPosition({o->transform().GetPosition().x, kMemberRest, z});
    };
    using Names = std::vector<std::string>;
    Tick();
    ASSERT_EQ(gate->triggers, (Names{"A", "B"}));

    capsuleA->SetEnabled(false);
    Tick(3);  // A's pair kept, B's going on
    move(c, 0);
    Tick();  // C begins behind them
    capsuleA->SetEnabled(true);
    Tick(3);
    EXPECT_EQ(gate->triggers, (Names{"A", "B", "C"})) << "nobody enters twice";

    capsuleA->SetEnabled(false);
    move(a, 4);
    Tick(2);
    capsuleA->SetEnabled(true);  // back on, but outside now: its pair ends
    move(b, 4);
    Tick(2);
    move(a, 0);
    Tick();
    move(b, 0);
    Tick();
    EXPECT_EQ(gate->triggers, (Names{"A", "B", "C", "A", "B"})) << "each real new entry fires";
}

TEST_F(PhysicsEvents, DisabledColliderTakesPartInNothing) {
    ContactLog* gate = nullptr;
    Trigger("Gate", {0, 2, 0}, {5, 4, 1}, &gate);
    Ground();
    GameObject* m = Member("M", {0, kMemberRest, -3});
    m->AddComponent<ContactLog>();
    Body(m).SetVelocity({0, 0, 5});
    auto* capsule = m->GetComponent<CapsuleCollider>();
    capsule->SetEnabled(false);

    Seconds(0.3f);
    EXPECT_LT(Pos(m).y, kMemberRest - 0.3f) << "the ground does not hold a body whose collider is off";
    m->transform().SetPosition({0, kMemberRest, Pos(m).z});
    Body(m).useGravity = false;
    Body(m).SetVelocity({0, 0, 5});
    Seconds(0.3f);  // into the gate while off
    for (Collider* c : physics.OverlapSphere(Pos(m), 0.1f)) EXPECT_NE(c, capsule) << "queries skip it too";
    Seconds(0.4f);  // and out again
    ASSERT_GT(Pos(m).z, 1.0f);
    capsule->SetEnabled(true);
    Tick(5);
    EXPECT_TRUE(gate->triggers.empty());
    EXPECT_TRUE(m->GetComponent<ContactLog>()->triggers.empty());
}

TEST_F(PhysicsEvents, RemovingCollidersMidGame) {
    GameObject* ground = Ground();
    GameObject* m = Member("M", {0, kMemberRest, 0});
    Seconds(0.5f);
    ASSERT_NEAR(Pos(m).y, kMemberRest, 0.01f);

    world.Destroy(ground->GetComponent<BoxCollider>());
    Seconds(0.5f);
    EXPECT_LT(Pos(m).y, kMemberRest - 0.5f) << "nothing holds it once the ground collider is gone";
    EXPECT_TRUE(physics.OverlapSphere({10, -0.5f, 0}, 0.1f).empty()) << "and queries no longer see it";

    // A callback that removes the collider it is told about.
    ContactLog* gate = nullptr;
    Trigger("Gate", {0, 2, 20}, {5, 4, 1}, &gate);
    gate->onTrigger = [&](Collider& other) { world.DestroyImmediate(&other); };
    m->transform().SetPosition({0, kMemberRest, 20});
    Body(m).useGravity = false;
    Body(m).SetVelocity({0, 0, 0});
    Tick(3);
    EXPECT_EQ(gate->triggers.size(), 1u);
    EXPECT_EQ(m->GetComponent<CapsuleCollider>(), nullptr);
    EXPECT_EQ(world.FaultCount(), 0u);

    // A new collider on the same object is a new contact.
    m->AddComponent<SphereCollider>()->radius = 0.5f;
    Tick();
    EXPECT_EQ(gate->triggers.size(), 2u);
}

/// Writes every callback into one list shared by all objects: (self, other) by creation number.
class OrderLog : public Behaviour {
public:
    int number = 0;
    std::vector<std::pair<int, int>>* out = nullptr;
    void OnTriggerEnter(Collider& other) override { Note(other); }
    void OnCollisionEnter(Collision& c) override { Note(*c.collider); }

private:
    void Note(Collider& other) {
        const auto* o = other.gameObject().GetComponent<OrderLog>();
        out->emplace_back(number, o ? o->number : -1);
    }
};

TEST_F(PhysicsEvents, EventsOfOneStepComeInTheOrderTheCollidersWereMade) {
    // Members pressed together on the ground, made in an order unrelated to where they stand,
    // with triggers made between them: one step begins collisions with each other and with the
    // ground and trigger entries, which the step finds in different places and orders.
    physics.SetGravity({0, 0, 0});
    std::vector<std::pair<int, int>> log;
    auto tag = [&](GameObject* o, int number) {
        auto* l = o->AddComponent<OrderLog>();
        l->number = number;
        l->out = &log;
    };
    tag(Ground(), 0);
    constexpr int kSide = 6;
    int made = 0;
    std::vector<int> triggers;
    for (int k = 0; k < kSide * kSide; ++k) {
        const int cell = (k * 23) % (kSide * kSide);  // 23 is prime to 36: every cell once
        const Vector3 at(float(cell % kSide), kMemberRest - 0.02f, float(cell / kSide));
        tag(Member("M", at), ++made);
        if (k % 9 == 4) {
            tag(Trigger("T", {2.5f, 1, float(k % kSide)}, {6, 2, 0.6f}), ++made);
            triggers.push_back(made);
        }
    }
    Tick();
    ASSERT_GT(log.size(), 100u);
    auto key = [](std::pair<int, int> p) { return std::pair(std::min(p.first, p.second), std::max(p.first, p.second)); };
    for (size_t i = 1; i < log.size(); ++i) {
        ASSERT_LE(key(log[i - 1]), key(log[i])) << "callback " << i << ": " << log[i].first << " about "
                                                << log[i].second << " after " << log[i - 1].first << " about "
                                                << log[i - 1].second;
    }
    auto count = [&](auto&& pred) { return std::count_if(log.begin(), log.end(), pred); };
    EXPECT_GT(count([](auto p) { return p.second == 0; }), 30) << "members hear about the ground";
    EXPECT_GT(count([&](auto p) { return std::count(triggers.begin(), triggers.end(), p.first) > 0; }), 4)
        << "triggers hear about members";
    EXPECT_GT(count([&](auto p) { return p.first > 0 && p.second > 0 && std::count(triggers.begin(), triggers.end(), p.first) == 0 &&
                                          std::count(triggers.begin(), triggers.end(), p.second) == 0; }),
              30)
        << "members hear about each other";
}

TEST_F(PhysicsEvents, MemberCarriedByItsMovingParentEntersTheTrigger) {
    Ground();
    ContactLog* gate = nullptr;
    Trigger("Gate", {0, 2, 5}, {5, 4, 1}, &gate);
    GameObject* centre = world.CreateGameObject("Crowd");
    GameObject* m = Member("Member", {0.5f, kMemberRest, 0}, &centre->transform());
    for (int i = 0; i < 100; ++i) {
        centre->transform().SetPosition(centre->transform().GetPosition() + Vector3(0, 0, 0.1f));
        Tick();
    }
    EXPECT_EQ(gate->triggers, (std::vector<std::string>{"Member"}));
    EXPECT_NEAR(Pos(m).z, 10.0f, 1e-3f) << "carried along by its parent";
    EXPECT_NEAR(Pos(m).y, kMemberRest, 0.01f);
    EXPECT_NEAR(m->transform().GetLocalPosition().x, 0.5f, 1e-4f);
}

TEST_F(PhysicsEvents, OverlapSphereFindsExactlyTheCollidersInRange) {
    physics.SetGravity({0, 0, 0});
    Sphere("Near", {2, 0, 0}, 0.5f, false);                 // surface 1.5 from the origin
    Member("Capsule", {0, 0, 4});                           // 3.45
    GameObject* box = world.CreateGameObject("TurnedBox");  // corner 6 - sqrt(2) = 4.586
    box->transform().SetPosition({0, 0, -6});
    box->transform().SetEulerAngles({0, 45, 0});
    box->AddComponent<BoxCollider>()->size = {2, 2, 2};
    Sphere("Trigger", {-7, 0, 0}, 1.0f, false)->GetComponent<SphereCollider>()->isTrigger = true;  // 6
    Sphere("Disabled", {1, 0, 0}, 0.5f, false)->GetComponent<SphereCollider>()->SetEnabled(false);
    Sphere("Inactive", {0, 1, 0}, 0.5f, false)->SetActive(false);

    struct Row {
        float radius;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {1.49f, {}},
        {1.51f, {"Near"}},
        {3.44f, {"Near"}},
        {3.46f, {"Near", "Capsule"}},
        {4.57f, {"Near", "Capsule"}},
        {4.60f, {"Near", "Capsule", "TurnedBox"}},
        {5.99f, {"Near", "Capsule", "TurnedBox"}},
        {6.01f, {"Near", "Capsule", "TurnedBox", "Trigger"}},
        {500.0f, {"Near", "Capsule", "TurnedBox", "Trigger"}},
    };
    std::vector<Collider*> hits;
    for (int pass = 0; pass < 2; ++pass) {  // before any step, then after one
        for (const Row& row : rows) {
            physics.OverlapSphere({0, 0, 0}, row.radius, hits);
            std::vector<std::string> names;
            for (Collider* c : hits) names.push_back(c->gameObject().GetName());
            EXPECT_EQ(names, row.expected) << "radius " << row.radius << ", pass " << pass;
        }
        Tick();
    }
}

// A static collider's shape is reused while its object's world matrix has not been worked out
// again; every way its pose or its fields can change between steps must reach the scene, whether
// or not somebody read the object's pose in between (a read brings the matrix up to date, so
// the object no longer looks stale).
struct StaticChange {
    const char* what;
    std::function<void(GameObject& self, GameObject& parent, GameObject& grand, GameObject& other)> change;
};
class PhysicsStaticShapes : public PhysicsFixture,
                            public ::testing::WithParamInterface<std::tuple<StaticChange, bool>> {};

TEST_P(PhysicsStaticShapes, TheSceneHoldsTheShapeOfTheColliderAsItIsNow) {
    // Named, not a structured binding: clang 14 cannot capture a binding in the lambdas below.
    const StaticChange& change = std::get<0>(GetParam());
    const bool readBetween = std::get<1>(GetParam());
    physics.SetGravity({0, 0, 0});
    GameObject* grand = world.CreateGameObject("Grand");
    grand->transform().SetPosition({3, 0, 1});
    GameObject* parent = world.CreateGameObject("Parent", &grand->transform());
    parent->transform().SetLocalPosition({0, 1, 0});
    GameObject* self = world.CreateGameObject("Self", &parent->transform());
    self->transform().SetLocalPosition({1, 2, 0});
    auto* box = self->AddComponent<BoxCollider>();
    box->size = {2, 1, 3};
    box->center = {0.5f, 0, 0};
    GameObject* other = world.CreateGameObject("Other");
    other->transform().SetPosition({-5, 0, 0});
    other->transform().SetEulerAngles({0, 30, 0});
    GameObject* still = world.CreateGameObject("Still");  // never changes
    still->transform().SetPosition({0, 0, 9});
    still->AddComponent<SphereCollider>()->radius = 0.75f;

    auto expectScene = [&](const char* when) {
        const auto& shapes = physics.GetScene().shapes;
        ASSERT_EQ(shapes.size(), 2u) << when;
        const physics::ShapeGeom want[2] = {box->GetWorldShape(),
                                            still->GetComponent<SphereCollider>()->GetWorldShape()};
        for (int i = 0; i < 2; ++i) {
            const physics::ShapeGeom& got = shapes[static_cast<size_t>(i)].geom;
            auto near = [&](const Vector3& a, const Vector3& b, const char* field) {
                EXPECT_LT(glm::length(a - b), 1e-4f)
                    << change.what << ", " << when << ", shape " << i << ": " << field;
            };
            EXPECT_EQ(got.kind, want[i].kind);
            near(got.center, want[i].center, "centre");
            near(got.segment, want[i].segment, "segment");
            near(got.extents, want[i].extents, "extents");
            for (int a = 0; a < 3; ++a) near(got.axis[a], want[i].axis[a], "axis");
            EXPECT_NEAR(got.radius, want[i].radius, 1e-5f) << change.what << ", " << when;
        }
    };
    Tick(3);
    expectScene("before");
    change.change(*self, *parent, *grand, *other);
    if (readBetween) {
        (void)self->transform().GetPosition();
        (void)still->transform().GetPosition();
    }
    Tick();
    expectScene("the step after the change");
    Tick(2);
    expectScene("steps later");
}

const StaticChange kStaticChanges[] = {
    {"moved by hand",
     [](GameObject& s, GameObject&, GameObject&, GameObject&) {
         s.transform().SetPosition({7, 1, -2});
     }},
    {"moved away and back",
     [](GameObject& s, GameObject&, GameObject&, GameObject&) {
         const Vector3 was = s.transform().GetLocalPosition();
         s.transform().SetLocalPosition({0, 0, 0});
         (void)s.transform().GetPosition();
         s.transform().SetLocalPosition(was + Vector3(0, 0, 0.25f));
     }},
    {"turned",
     [](GameObject& s, GameObject&, GameObject&, GameObject&) {
         s.transform().SetLocalEulerAngles({0, 40, 0});
     }},
    {"parent moved",
     [](GameObject&, GameObject& p, GameObject&, GameObject&) {
         p.transform().SetLocalPosition({0, 3, 2});
     }},
    {"parent turned",
     [](GameObject&, GameObject& p, GameObject&, GameObject&) {
         p.transform().SetLocalEulerAngles({0, 0, 25});
     }},
    {"parent scaled",
     [](GameObject&, GameObject& p, GameObject&, GameObject&) {
         p.transform().SetLocalScale({2, 1, 0.5f});
     }},
    {"grandparent moved and turned",
     [](GameObject&, GameObject&, GameObject& g, GameObject&) {
         g.transform().SetPosition({-1, 0, 4});
         g.transform().SetEulerAngles({0, 90, 0});
     }},
    {"put under another parent, keeping its world pose",
     [](GameObject& s, GameObject&, GameObject&, GameObject& o) {
         s.transform().SetParent(&o.transform(), true);
     }},
    {"put under another parent, keeping its local pose",
     [](GameObject& s, GameObject&, GameObject&, GameObject& o) {
         s.transform().SetParent(&o.transform(), false);
     }},
    {"resized",
     [](GameObject& s, GameObject&, GameObject&, GameObject&) {
         s.GetComponent<BoxCollider>()->size = {1, 4, 1};
     }},
    {"centre moved",
     [](GameObject& s, GameObject&, GameObject&, GameObject&) {
         s.GetComponent<BoxCollider>()->center = {0, -1, 2};
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, PhysicsStaticShapes,
                         ::testing::Combine(::testing::ValuesIn(kStaticChanges), ::testing::Bool()));

// A body's own collider keeps its shape while neither its fields nor the turn and scale of its
// object change, and only its centre follows the body. Every field of every kind of collider,
// and every way the object can turn or scale (its own pose, its parent's), must reach the scene
// in the step after the change. The bodies stand still (no gravity, apart from each other), so
// the scene's shape is the collider's world shape.
struct BodyShapeChange {
    const char* what;
    std::function<void(GameObject& member, GameObject& parent)> change;
};
class PhysicsBodyShapes : public PhysicsFixture, public ::testing::WithParamInterface<BodyShapeChange> {};

TEST_P(PhysicsBodyShapes, TheSceneHoldsTheShapeOfEachBodysColliderAsItIsNow) {
    const BodyShapeChange& change = GetParam();
    physics.SetGravity({0, 0, 0});
    GameObject* parent = world.CreateGameObject("Parent");
    parent->transform().SetPosition({1, 0, 2});
    parent->transform().SetEulerAngles({0, 20, 0});
    // One member of each kind under the parent, far apart.
    GameObject* members[3];
    for (int k = 0; k < 3; ++k) {
        std::string name = "Member";
        name += std::to_string(k);
        members[k] = world.CreateGameObject(name, &parent->transform());
        members[k]->transform().SetLocalPosition({8.0f * k, 1, 0});
        members[k]->AddComponent<Rigidbody>()->constraints = RigidbodyConstraints::FreezeRotation;
    }
    auto* sphere = members[0]->AddComponent<SphereCollider>();
    sphere->radius = 0.6f;
    auto* capsule = members[1]->AddComponent<CapsuleCollider>();
    capsule->radius = 0.4f;
    capsule->height = 2.0f;
    auto* box = members[2]->AddComponent<BoxCollider>();
    box->size = {1, 2, 0.5f};
    const Collider* colliders[3] = {sphere, capsule, box};

    auto expectScene = [&](const char* when) {
        const auto& shapes = physics.GetScene().shapes;
        ASSERT_EQ(shapes.size(), 3u) << when;
        for (int k = 0; k < 3; ++k) {
            const physics::ShapeGeom want = colliders[k]->GetWorldShape();
            const physics::ShapeGeom& got = shapes[static_cast<size_t>(k)].geom;
            auto near = [&](const Vector3& a, const Vector3& b, const char* field) {
                EXPECT_LT(glm::length(a - b), 1e-4f)
                    << change.what << ", " << when << ", member " << k << ": " << field;
            };
            EXPECT_EQ(got.kind, want.kind);
            near(got.center, want.center, "centre");
            near(got.segment, want.segment, "segment");
            near(got.extents, want.extents, "extents");
            for (int a = 0; a < 3; ++a) near(got.axis[a], want.axis[a], "axis");
            EXPECT_NEAR(got.radius, want.radius, 1e-5f) << change.what << ", " << when << ", member " << k;
        }
    };
    Tick(3);
    expectScene("before");
    for (GameObject* m : members) change.change(*m, *parent);
    Tick();
    expectScene("the step after the change");
    Tick(2);
    expectScene("steps later");
}

const BodyShapeChange kBodyShapeChanges[] = {
    {"radius",
     [](GameObject& m, GameObject&) {
         if (auto* c = m.GetComponent<SphereCollider>()) c->radius = 0.9f;
         if (auto* c = m.GetComponent<CapsuleCollider>()) c->radius = 0.25f;
     }},
    {"capsule height",
     [](GameObject& m, GameObject&) {
         if (auto* c = m.GetComponent<CapsuleCollider>()) c->height = 3.5f;
     }},
    {"capsule direction",
     [](GameObject& m, GameObject&) {
         if (auto* c = m.GetComponent<CapsuleCollider>()) c->direction = 2;
     }},
    {"box size",
     [](GameObject& m, GameObject&) {
         if (auto* c = m.GetComponent<BoxCollider>()) c->size = {2, 0.5f, 3};
     }},
    {"centre",
     [](GameObject& m, GameObject&) {
         m.GetComponent<Collider>()->center = {0, 0.5f, -0.25f};
     }},
    {"own scale",
     [](GameObject& m, GameObject&) {
         m.transform().SetLocalScale({1.5f, 0.5f, 1});
     }},
    // Each of these changes one column of the object's matrix alone.
    {"own scale along y",
     [](GameObject& m, GameObject&) {
         m.transform().SetLocalScale({1, 1.75f, 1});
     }},
    {"own scale along z",
     [](GameObject& m, GameObject&) {
         m.transform().SetLocalScale({1, 1, 2.5f});
     }},
    {"own turn",
     [](GameObject& m, GameObject&) {
         m.transform().SetLocalEulerAngles({0, 0, 30});
     }},
    {"parent turned",
     [](GameObject&, GameObject& p) {
         p.transform().SetEulerAngles({0, 65, 10});
     }},
    {"parent scaled",
     [](GameObject&, GameObject& p) {
         p.transform().SetLocalScale({2, 1, 0.5f});
     }},
    {"parent moved only",
     [](GameObject&, GameObject& p) {
         p.transform().SetPosition({-3, 1, 4});
     }},
    // A member that only moves against its parent carries its parent's turn; out of the parent
    // it carries none, and turned on its own as well as through its parent it carries both.
    {"taken out of its parent, keeping its local pose",
     [](GameObject& m, GameObject&) {
         m.transform().SetParent(nullptr, false);
     }},
    {"own turn and the parent's",
     [](GameObject& m, GameObject& p) {
         m.transform().SetLocalEulerAngles({0, 0, 30});
         p.transform().SetEulerAngles({0, 65, 10});
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, PhysicsBodyShapes, ::testing::ValuesIn(kBodyShapeChanges));

// The write-back sets each moved body's position against its parent's pose as it is then: parents
// written before their children, members of different parents interleaved, parents turned and
// scaled. Every object must end where the step put its body.
TEST_F(PhysicsEvents, EveryBodyEndsWhereTheStepPutItWhateverItsParents) {
    physics.SetGravity({0, -10, 0});
    GameObject* left = world.CreateGameObject("Left");
    left->transform().SetPosition({-4, 0, 0});
    left->transform().SetEulerAngles({0, 35, 0});
    left->transform().SetLocalScale({1.5f, 1, 0.75f});
    GameObject* right = world.CreateGameObject("Right");
    right->transform().SetPosition({4, 1, 0});
    // Bodies in the order the step gathers them: a body that rides on a falling body (made first,
    // so it comes before its parent), then members of the two parents in turn.
    std::vector<GameObject*> bodies;
    GameObject* rider = Sphere("Rider", {0, 0, 0}, 0.2f, true);
    Body(rider).useGravity = false;
    Body(rider).SetVelocity({1, 0, 0});
    bodies.push_back(rider);
    for (int i = 0; i < 6; ++i) {
        GameObject* under = i % 2 == 0 ? left : right;
        std::string name = "Member";
        name += std::to_string(i);
        bodies.push_back(Sphere(name, {0, 0, 0}, 0.3f, true));
        bodies.back()->transform().SetParent(&under->transform(), false);
        bodies.back()->transform().SetLocalPosition({0, 0.5f * i, 2.0f * i});
    }
    GameObject* carrier = bodies[4];
    rider->transform().SetParent(&carrier->transform(), false);
    rider->transform().SetLocalPosition({0, 5, 0});
    for (int frame = 0; frame < 12; ++frame) {
        // The parents move between steps: one turns and grows, the other slides.
        left->transform().SetEulerAngles({0, 35.0f + 7.0f * frame, 0});
        left->transform().SetLocalScale({1.5f + 0.05f * frame, 1, 0.75f});
        right->transform().SetPosition({4, 1, 0.3f * frame});
        Tick();
        const auto& scene = physics.GetScene().bodies;
        ASSERT_EQ(scene.size(), bodies.size());
        for (size_t k = 0; k < bodies.size(); ++k) {
            const Vector3 got = Pos(bodies[k]);
            EXPECT_LT(glm::length(got - scene[k].position), 1e-4f * (1 + glm::length(got)))
                << bodies[k]->GetName() << " in frame " << frame;
        }
    }
    EXPECT_LT(Pos(carrier).y, 0.5f * 3 + 1 - 0.1f) << "the carrier fell";
}

}  // namespace
}  // namespace physics_test
