// How bodies move: kinematic pushers, frozen axes, stacking, crowds, tunnelling, determinism,
// and the closest-feature tests underneath.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "engine/physics/Geometry.h"
#include "engine/physics/PhysicsScene.h"
#include "tests/engine/physics/PhysicsFixture.h"

namespace physics_test {
namespace {

class PhysicsSolver : public PhysicsFixture {};

struct Pusher {
    const char* name;
    std::function<void(GameObject*, const Vector3&)> moveTo;
};

class KinematicPush : public PhysicsFixture, public ::testing::WithParamInterface<Pusher> {};

TEST_P(KinematicPush, KinematicBodyIgnoresGravityAndContactsAndPushesDynamicOnes) {
    Ground();
    GameObject* m = Member("M", {0, kMemberRest, 0});
    GameObject* pusher = world.CreateGameObject("Pusher");
    pusher->transform().SetPosition({-3, 1, 0});
    auto* rb = pusher->AddComponent<Rigidbody>();
    rb->SetKinematic(true);  // gravity stays on: it must not matter
    pusher->AddComponent<BoxCollider>()->size = {1, 2, 4};

    Vector3 at = pusher->transform().GetPosition();
    for (int i = 0; i < 100; ++i) {  // 2.5 units/s along +x for 2 s, through where the member stands
        at += Vector3(0.05f, 0, 0);
        GetParam().moveTo(pusher, at);
        Tick();
    }
    Vector3 p = Pos(pusher);
    EXPECT_NEAR(p.x, 2.0f, 1e-4f);
    EXPECT_EQ(p.y, 1.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_GE(Pos(m).x, p.x + 0.5f + kMemberRadius - 0.02f) << "pushed ahead of the box";
    EXPECT_NEAR(Pos(m).y, kMemberRest, 0.01f);
    EXPECT_NEAR(Pos(m).z, 0.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Ways, KinematicPush,
                         ::testing::Values(Pusher{"MovePosition",
                                                  [](GameObject* o, const Vector3& p) {
                                                      o->GetComponent<Rigidbody>()->MovePosition(p);
                                                  }},
                                           Pusher{"Transform",
                                                  [](GameObject* o, const Vector3& p) {
                                                      o->transform().SetPosition(p);
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsSolver, FreezePositionYKeepsHeightWhileXAndZMove) {
    GameObject* glide = Sphere("Glide", {50, 5, 0}, 0.5f, true);
    Body(glide).constraints = RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation;
    Body(glide).SetVelocity({3, 0, -2});

    // A second frozen body hit from above at an angle: the push has a vertical part.
    GameObject* held = Sphere("Held", {0, 5, 0}, 0.5f, true);
    Body(held).constraints |= RigidbodyConstraints::FreezePositionY;
    GameObject* hitter = Sphere("Hitter", {-3, 5.5f, 0}, 0.5f, true);
    Body(hitter).useGravity = false;
    Body(hitter).SetVelocity({6, 0, 0});

    Seconds(1.0f);
    EXPECT_EQ(Pos(glide).y, 5.0f);
    EXPECT_NEAR(Pos(glide).x, 53.0f, 1e-3f);
    EXPECT_NEAR(Pos(glide).z, -2.0f, 1e-3f);
    EXPECT_EQ(Pos(held).y, 5.0f);
    EXPECT_GT(Pos(held).x, 0.5f) << "the push still moves it sideways";
}

TEST_F(PhysicsSolver, AMemberWithXFrozenGivesWayAlongZOnly) {
    // Members side by side meet in a level contact; one held on x still gives way along z.
    Ground();
    GameObject* held = Member("Held", {0, kMemberRest, 0});
    Body(held).constraints |= RigidbodyConstraints::FreezePositionX;
    GameObject* runner = Member("Runner", {-3, kMemberRest, -0.6f});
    for (int i = 0; i < 50; ++i) {
        Body(runner).SetVelocity({6, Body(runner).GetVelocity().y, 0});
        Tick();
    }
    EXPECT_EQ(Pos(held).x, 0.0f);
    EXPECT_GT(Pos(held).z, 0.3f) << "pushed aside along z";
    EXPECT_GT(Pos(runner).x, -1.0f) << "the runner came through";
}

class CapsuleStack : public PhysicsFixture, public ::testing::WithParamInterface<float> {};

TEST_P(CapsuleStack, CapsuleReleasedOntoACapsuleStaysOnIt) {
    const float offset = GetParam();
    Ground();
    GameObject* bottom = Member("Bottom", {0, kMemberRest, 0});
    GameObject* top = Member("Top", {offset, kMemberRest + 3.0f, 0});  // the next layer up
    Body(top).SetKinematic(true);  // held there, as a formation tween does
    Tick(10);
    Body(top).SetKinematic(false);
    Seconds(3.0f);

    // Cap on cap: the two sphere ends touch.
    const float d = 2 * kMemberRadius;
    const float core = kMemberHeight * 0.5f - kMemberRadius;
    const float expectedTop = kMemberRest + core + std::sqrt(d * d - offset * offset) + core;
    EXPECT_NEAR(Pos(top).y, expectedTop, 0.03f);
    EXPECT_NEAR(Pos(top).x, offset, 0.01f);
    EXPECT_NEAR(Pos(bottom).y, kMemberRest, 0.02f);
    EXPECT_NEAR(Pos(bottom).x, 0.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Offsets, CapsuleStack, ::testing::Values(0.0f, 0.2f, 0.4f));

struct Throw {
    const char* name;
    float height;  // above resting
    Vector3 velocity;
};

class Tunnelling : public PhysicsFixture, public ::testing::WithParamInterface<Throw> {};

TEST_P(Tunnelling, NothingGoesThroughAThinGround) {
    Ground({400, 0.3f, 400});
    GameObject* m = Member("M", {0, kMemberRest + GetParam().height, 0});
    Body(m).SetVelocity(GetParam().velocity);
    Seconds(1.5f);
    EXPECT_NEAR(Pos(m).y, kMemberRest, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, Tunnelling,
                         ::testing::Values(Throw{"Running", 0.0f, {16, 0, 0}},
                                           Throw{"DroppedOneLayer", 3.0f, {0, 0, 0}},
                                           Throw{"FallingFast", 2.0f, {0, -40, 0}},
                                           Throw{"RunningAndFalling", 1.0f, {16, -20, 8}}),
                         [](const auto& info) { return std::string(info.param.name); });

/// A crowd of `count` members in a disc, children of a centre object, every step running at 6
/// units/s towards the centre. Returns the members.
std::vector<GameObject*> PullCrowd(World& world, int count, int frames, GameObject** centreOut = nullptr) {
    GameObject* ground = world.CreateGameObject("Ground");
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {60, 1, 60};
    GameObject* centre = world.CreateGameObject("Crowd");
    std::vector<GameObject*> members;
    const float disc = std::sqrt(static_cast<float>(count)) * 0.6f;
    for (int i = 0; i < count; ++i) {
        // Sunflower spiral: even spread over the disc.
        float r = disc * std::sqrt((i + 0.5f) / count);
        float a = i * 2.39996323f;
        std::string name = "M";
        name += std::to_string(i);  // (not "M" + ...: g++ 12 warns falsely about that at -O2)
        GameObject* m = world.CreateGameObject(name, &centre->transform());
        m->transform().SetLocalPosition({r * std::cos(a), kMemberRest, r * std::sin(a)});
        m->AddComponent<Rigidbody>()->constraints = RigidbodyConstraints::FreezeRotation;
        auto* c = m->AddComponent<CapsuleCollider>();
        c->radius = kMemberRadius;
        c->height = kMemberHeight;
        members.push_back(m);
    }
    for (int f = 0; f < frames; ++f) {
        Vector3 target = centre->transform().GetPosition();
        for (GameObject* m : members) {
            Rigidbody* rb = m->GetComponent<Rigidbody>();
            Vector3 to = target - m->transform().GetPosition();
            to.y = 0;
            Vector3 v = glm::length(to) > 0.05f ? glm::normalize(to) * 6.0f : Vector3(0.0f);
            v.y = rb->GetVelocity().y;
            rb->SetVelocity(v);
        }
        world.Tick(kStep);
    }
    if (centreOut) *centreOut = centre;
    return members;
}

TEST_F(PhysicsSolver, CrowdPulledToAPointStaysOneLayer) {
    std::vector<GameObject*> members = PullCrowd(world, 200, 200);
    float lowest = 1e9f, highest = -1e9f, closest = 1e9f, farthest = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        Vector3 p = Pos(members[i]);
        lowest = std::min(lowest, p.y);
        highest = std::max(highest, p.y);
        farthest = std::max(farthest, std::hypot(p.x, p.z));
        for (size_t j = i + 1; j < members.size(); ++j) {
            Vector3 q = Pos(members[j]);
            closest = std::min(closest, std::hypot(p.x - q.x, p.z - q.z));
        }
    }
    EXPECT_NEAR(lowest, kMemberRest, 0.02f);
    EXPECT_NEAR(highest, kMemberRest, 0.02f) << "nobody climbed onto anybody";
    EXPECT_GT(closest, 2 * kMemberRadius - 0.15f) << "members push each other apart";
    // Tightly packed: 200 discs of radius 0.55 fill a disc of about 8.2.
    EXPECT_LT(farthest, 9.5f);
    EXPECT_TRUE(physics.GetScene().Touching().empty()) << "no behaviour listens, so no pair is tracked";
}

TEST_F(PhysicsSolver, AColliderRidesTheNearestBodyAboveItAsBodiesComeAndGo) {
    // Grandparent (kinematic body) > parent (body, at x = 2) > the collider's object; members
    // made before it are lost along the way, so every list moves down around it.
    std::vector<GameObject*> others;
    for (int i = 0; i < 4; ++i)
        others.push_back(Member("Other" + std::to_string(i), {-10.0f - 3 * i, kMemberRest, 0}));
    GameObject* grand = world.CreateGameObject("Grand");
    grand->transform().SetPosition({0, 5, 0});
    grand->AddComponent<Rigidbody>()->SetKinematic(true);
    GameObject* parent = world.CreateGameObject("Parent", &grand->transform());
    parent->transform().SetLocalPosition({2, 0, 0});
    parent->AddComponent<Rigidbody>()->useGravity = false;
    GameObject* self = world.CreateGameObject("Self", &parent->transform());
    self->AddComponent<SphereCollider>()->radius = 0.25f;
    // Where the physics world last put the collider's shape: on which body (its position), or static.
    auto rides = [&]() -> std::optional<Vector3> {
        const physics::PhysicsScene& scene = physics.GetScene();
        for (const physics::ShapeState& sh : scene.shapes) {
            if (sh.geom.kind != physics::ShapeKind::Capsule || sh.geom.radius != 0.25f) continue;
            if (sh.body == physics::kNoBody) return std::nullopt;
            return scene.bodies[sh.body].position;
        }
        ADD_FAILURE() << "no shape for the collider";
        return Vector3(-1e9f);
    };
    auto lose = [&] {
        world.Destroy(others.back());
        others.pop_back();
        Tick();
    };
    Tick();
    EXPECT_EQ(rides(), std::optional<Vector3>(Vector3(2, 5, 0)));
    lose();
    parent->RemoveComponent(parent->GetComponent<Rigidbody>());  // at the end of the next frame
    Tick(2);
    EXPECT_EQ(rides(), std::optional<Vector3>(Vector3(0, 5, 0)));
    lose();
    grand->RemoveComponent(grand->GetComponent<Rigidbody>());
    Tick(2);
    EXPECT_EQ(rides(), std::nullopt);
    lose();
    parent->AddComponent<Rigidbody>()->useGravity = false;
    Tick();
    EXPECT_EQ(rides(), std::optional<Vector3>(Vector3(2, 5, 0)));
    lose();
    self->AddComponent<Rigidbody>();
    Seconds(1.0f);
    ASSERT_TRUE(rides().has_value());
    EXPECT_LT(rides()->y, 1.0f) << "on its own body it falls";
    EXPECT_EQ(Pos(parent).y, 5.0f);
}

TEST_F(PhysicsSolver, MembersPastTheEdgeOfTheTrackFallAndNeverFly) {
    // A crowd wider than its track, pulled to its centre and carried along: those standing past
    // the edges fall (or are pulled back on), none is thrown upwards.
    Ground({16, 1, 400});
    GameObject* centre = world.CreateGameObject("Crowd");
    std::vector<GameObject*> members;
    const int count = 600;
    const float disc = std::sqrt(static_cast<float>(count)) * 0.6f;  // about 14.7: past both edges
    for (int i = 0; i < count; ++i) {
        float r = disc * std::sqrt((i + 0.5f) / count), a = i * 2.39996323f;
        std::string name = "M";
        name += std::to_string(i);
        members.push_back(
            Member(name, {r * std::cos(a), kMemberRest, r * std::sin(a)}, &centre->transform()));
    }
    float highest = 0.0f, fastestUp = 0.0f;
    for (int f = 0; f < 250; ++f) {
        centre->transform().SetPosition(centre->transform().GetPosition() + Vector3(0, 0, 0.1f));
        const Vector3 target = centre->transform().GetPosition();
        for (GameObject* m : members) {
            Rigidbody& rb = Body(m);
            Vector3 to = target - Pos(m);
            to.y = 0;
            Vector3 v = glm::length(to) > 0.05f ? glm::normalize(to) * 6.0f : Vector3(0.0f);
            v.y = rb.GetVelocity().y;
            rb.SetVelocity(v);
        }
        Tick();
        for (GameObject* m : members) {
            highest = std::max(highest, Pos(m).y);
            fastestUp = std::max(fastestUp, Body(m).GetVelocity().y);
        }
    }
    int fallen = 0, onTrack = 0;
    for (GameObject* m : members) {
        const Vector3 p = Pos(m);
        fallen += p.y < -5.0f;
        onTrack += std::fabs(p.x) <= 8.0f && std::fabs(p.y - kMemberRest) < 0.05f;
    }
    EXPECT_GT(fallen, 0);
    EXPECT_EQ(fallen + onTrack, count);
    EXPECT_LT(highest, kMemberRest + 0.3f);
    EXPECT_LT(fastestUp, 2.0f);
}

TEST_F(PhysicsSolver, ACrowdPackedBetweenWallsAndABossIsNeverThrown) {
    // Two hundred members born on top of each other in a 10-wide arena, some with their centres
    // inside the side walls, run at 6 units/s into a boss that comes at them: the pushes cannot
    // all be met, and still nobody is thrown faster than a few times its running speed.
    Ground({10, 1, 60});
    for (float side : {-1.0f, 1.0f}) {
        GameObject* wall = world.CreateGameObject("Wall");
        wall->transform().SetPosition({side * 5.5f, 1.5f, 0});
        wall->AddComponent<BoxCollider>()->size = {1, 3, 60};
    }
    GameObject* boss = world.CreateGameObject("Boss");
    boss->transform().SetPosition({0, 2, 6});
    boss->AddComponent<Rigidbody>()->SetKinematic(true);
    boss->AddComponent<BoxCollider>()->size = {10, 4, 2};
    std::vector<GameObject*> members;
    for (int i = 0; i < 213; ++i) {
        std::string name = "M";
        name += std::to_string(i);
        // Rows of 13 across 10.8 units (the outer ones' centres inside the walls, on the arena's
        // side of their middle), 0.3 apart.
        members.push_back(Member(name, {-5.4f + 0.9f * (i % 13), kMemberRest, 0.3f * (i / 13)}));
    }
    float fastest = 0.0f;
    for (int f = 0; f < 100; ++f) {
        boss->transform().SetPosition(boss->transform().GetPosition() - Vector3(0, 0, 0.04f));
        for (GameObject* m : members) {
            Rigidbody& rb = Body(m);
            rb.SetVelocity({0, rb.GetVelocity().y, 6});
        }
        Tick();
        for (GameObject* m : members) fastest = std::max(fastest, glm::length(Body(m).GetVelocity()));
    }
    EXPECT_LT(fastest, 50.0f);
    for (GameObject* m : members) EXPECT_LE(std::fabs(Pos(m).x), 5.0f) << m->GetName() << " left the arena";
}

/// Positions and velocities of a pulled crowd of 1,500 on a narrow track (members fall off its
/// edges) that loses a member every few steps, after 150 steps, hashed bit for bit.
uint64_t CrowdFingerprint() {
    physics::PhysicsScene scene;
    physics::ShapeState ground;
    ground.geom = physics::ShapeGeom::Box({0, -1, 0}, Quaternion(1, 0, 0, 0), {14, 1, 400});
    scene.shapes.push_back(ground);
    const int count = 1500;
    const float disc = 0.6f * std::sqrt(static_cast<float>(count));
    for (int i = 0; i < count; ++i) {
        float r = disc * std::sqrt((i + 0.5f) / count), a = i * 2.39996323f;
        physics::BodyState b;
        b.position = {r * std::cos(a), kMemberRest, r * std::sin(a)};
        scene.bodies.push_back(b);
        physics::ShapeState s;
        s.geom = i % 5 == 0 ? physics::ShapeGeom::Sphere(b.position, kMemberRadius)
                            : physics::ShapeGeom::Capsule(
                                  b.position, {0, kMemberHeight / 2 - kMemberRadius, 0}, kMemberRadius);
        s.body = static_cast<uint32_t>(i);
        s.id = static_cast<uint32_t>(i + 1);
        scene.shapes.push_back(s);
    }
    for (int f = 0; f < 150; ++f) {
        for (size_t i = 0; i < scene.bodies.size(); ++i) {
            physics::BodyState& b = scene.bodies[i];
            Vector3 to = Vector3(0, 0, 0.1f * f) - b.position;
            to.y = 0;
            const float len = glm::length(to);
            Vector3 v = len > 1e-3f ? to * (6.0f / len) : Vector3(0.0f);
            v.y = b.velocity.y;
            b.velocity = v;
            b.position.z += 0.1f;
            scene.shapes[i + 1].geom.center.z += 0.1f;
        }
        if (f % 4 == 1) {
            const size_t k = static_cast<size_t>(f) * 37 % scene.bodies.size();
            scene.bodies.erase(scene.bodies.begin() + static_cast<long>(k));
            scene.shapes.erase(scene.shapes.begin() + 1 + static_cast<long>(k));
            for (size_t si = 1 + k; si < scene.shapes.size(); ++si) --scene.shapes[si].body;
        }
        scene.Step(kStep);
    }
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the bytes
    for (const physics::BodyState& b : scene.bodies) {
        unsigned char bytes[24];
        std::memcpy(bytes, &b.position, 12);
        std::memcpy(bytes + 12, &b.velocity, 12);
        for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

TEST(PhysicsDeterminism, ACrowdLosingMembersOffTheEdgesGivesTheSameFingerprintEveryRun) {
    const uint64_t first = CrowdFingerprint();
    EXPECT_EQ(CrowdFingerprint(), first);
    // The plain-loop build must print the same line (scripts/test-physics-scalar.sh compares).
    std::printf("physics fingerprint %016llx\n", static_cast<unsigned long long>(first));
}

TEST(PhysicsDeterminism, SameInputsGiveIdenticalPositions) {
    auto run = [] {
        World world;
        std::vector<Vector3> out;
        GameObject* centre = nullptr;
        std::vector<GameObject*> members = PullCrowd(world, 120, 60, &centre);
        for (GameObject* m : members) out.push_back(m->transform().GetPosition());
        return out;
    };
    std::vector<Vector3> first = run();
    std::vector<Vector3> second = run();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].x, second[i].x) << i;
        EXPECT_EQ(first[i].y, second[i].y) << i;
        EXPECT_EQ(first[i].z, second[i].z) << i;
    }
}

// The scene keeps its list of candidate pairs over steps; it must find every pair a fresh search
// would, including those of bodies that dart away from the rest (teleported, thrown, swept).
// When members are lost between steps the list and the pushes move down in place: the survivors
// must then move exactly as they do when the lost ones are only parked far away, out of reach.
// Members that join (a door adding them, right beside others) keep everybody else's list too and
// must meet their neighbours in the very step they arrive.
enum class Losses { None, Removed, Parked, Joined };

std::vector<Vector3> PulledCrowdWithBar(float skin, Losses losses) {
    physics::PhysicsScene scene;
    scene.settings.pairSkin = skin;
    physics::ShapeState ground;
    ground.geom = physics::ShapeGeom::Box({0, -1, 0}, Quaternion(1, 0, 0, 0), {60, 1, 60});
    scene.shapes.push_back(ground);
    const int count = 300;
    for (int i = 0; i < count; ++i) {
        float r = 10.0f * std::sqrt((i + 0.5f) / count), a = i * 2.39996323f;
        physics::BodyState b;
        b.position = {r * std::cos(a), kMemberRest, r * std::sin(a)};
        scene.bodies.push_back(b);
        physics::ShapeState s;
        s.geom = i % 5 == 0 ? physics::ShapeGeom::Sphere(b.position, kMemberRadius)
                            : physics::ShapeGeom::Capsule(
                                  b.position, {0, kMemberHeight / 2 - kMemberRadius, 0}, kMemberRadius);
        s.body = static_cast<uint32_t>(i);
        s.id = static_cast<uint32_t>(i + 1);
        scene.shapes.push_back(s);
    }
    // A kinematic bar too long for the grid, swept across the crowd.
    physics::BodyState bar;
    bar.kinematic = true;
    bar.position = {-15, 1, 0};
    scene.bodies.push_back(bar);
    physics::ShapeState barShape;
    barShape.geom = physics::ShapeGeom::Box(bar.position, Quaternion(1, 0, 0, 0), {0.5f, 1, 12});
    barShape.body = static_cast<uint32_t>(count);
    barShape.id = static_cast<uint32_t>(count + 1);
    scene.shapes.push_back(barShape);

    auto move = [&](int body, const Vector3& by) {
        scene.bodies[body].position += by;
        scene.shapes[body + 1].geom.center += by;
    };
    std::vector<int> live(count);  // the members' body indices
    for (int i = 0; i < count; ++i) live[i] = i;
    const int barBody = count;
    for (int f = 0; f < 150; ++f) {
        if (losses == Losses::Joined && f % 3 == 1) {
            // A newcomer just beside a member (shape index stays body + 1, ids keep rising).
            const Vector3 at = scene.bodies[live[static_cast<size_t>(f * 37) % live.size()]].position +
                               Vector3(0.9f * kMemberRadius, 0, kMemberRadius);
            physics::BodyState b;
            b.position = at;
            scene.bodies.push_back(b);
            physics::ShapeState s;
            s.geom =
                physics::ShapeGeom::Capsule(at, {0, kMemberHeight / 2 - kMemberRadius, 0}, kMemberRadius);
            s.body = static_cast<uint32_t>(scene.bodies.size() - 1);
            s.id = static_cast<uint32_t>(scene.shapes.size() + 1);
            scene.shapes.push_back(s);
            live.push_back(static_cast<int>(s.body));
        }
        if ((losses == Losses::Removed || losses == Losses::Parked) && f % 3 == 1) {
            // One or two members go (a hazard, a subtract door).
            for (int lost = 0; lost < 1 + f % 2; ++lost) {
                const size_t k = static_cast<size_t>(f * 37 + lost * 11) % live.size();
                const int body = live[k];
                live.erase(live.begin() + static_cast<long>(k));
                if (losses == Losses::Parked) {
                    // Out of everybody's reach, and each out of the others'.
                    scene.bodies[body].kinematic = true;
                    move(body, Vector3(40.0f * static_cast<float>(body), -1000.0f, 0) -
                                   scene.bodies[body].position);
                    continue;
                }
                // Body and shape leave the arrays; the bodies after them move down.
                scene.bodies.erase(scene.bodies.begin() + body);
                scene.shapes.erase(scene.shapes.begin() + 1 + body);
                for (size_t si = 1 + body; si < scene.shapes.size(); ++si) --scene.shapes[si].body;
                for (int& other : live) other -= other > body ? 1 : 0;
            }
        }
        for (int i : live) {
            Vector3 to = -scene.bodies[i].position;
            to.y = 0;
            float len = glm::length(to);
            Vector3 v = len > 1e-3f ? to * (6.0f / len) : Vector3(0.0f);
            // Now and then a few neighbours rush at each other (they leave the kept list
            // together and meet); one member is teleported once.
            const Vector3 spot(2.0f, 0, 2.0f);
            Vector3 off = scene.bodies[i].position - spot;
            off.y = 0;
            if (f % 20 < 3 && glm::length(off) < 1.6f) v = Vector3(off.x > 0 ? -20.0f : 20.0f, 0, 0);
            v.y = scene.bodies[i].velocity.y;
            scene.bodies[i].velocity = v;
            move(i, {0, 0, 0.1f});  // the whole crowd is carried along
        }
        if (f == 60) move(live[3], {0, 0, 8.0f});
        move(losses == Losses::Joined ? barBody : static_cast<int>(scene.bodies.size()) - 1, {0.2f, 0, 0.1f});
        scene.Step(kStep);
    }
    std::vector<Vector3> out;
    for (int i : live) out.push_back(scene.bodies[i].position);
    out.push_back(
        scene.bodies[losses == Losses::Joined ? static_cast<size_t>(barBody) : scene.bodies.size() - 1]
            .position);
    return out;
}

class KeptPairs : public ::testing::TestWithParam<Losses> {};

TEST_P(KeptPairs, KeepingCandidatePairsOverStepsChangesNothing) {
    const Losses losses = GetParam();
    const std::vector<Vector3> fresh = PulledCrowdWithBar(0.0f, losses);  // a new search every step
    const std::vector<Vector3> kept = PulledCrowdWithBar(physics::SceneSettings{}.pairSkin, losses);
    ASSERT_EQ(fresh.size(), kept.size());
    if (losses == Losses::Removed || losses == Losses::Parked) {
        EXPECT_EQ(kept.size(), 300u + 1 - 75);
    }
    if (losses == Losses::Joined) {
        EXPECT_EQ(kept.size(), 300u + 1 + 50);
    }
    for (size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(fresh[i].x, kept[i].x) << i;
        EXPECT_EQ(fresh[i].y, kept[i].y) << i;
        EXPECT_EQ(fresh[i].z, kept[i].z) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(PhysicsScene, KeptPairs,
                         ::testing::Values(Losses::None, Losses::Removed, Losses::Parked, Losses::Joined),
                         [](const auto& info) {
                             return std::string(info.param == Losses::None      ? "SteadyCrowd"
                                                : info.param == Losses::Removed ? "MembersRemoved"
                                                : info.param == Losses::Parked  ? "MembersParked"
                                                                                : "MembersJoined");
                         });

// Bodies often move as a few groups, each together: the crowd carried forward past an enemy crowd
// that stands still, or one coming the other way, or kinematic posts spread across the track. The
// kept list holds while each group fits it after a shift of its own; the groups must still meet
// each other as a fresh search finds them, from the moment they touch until the crowd has passed
// through the others' place.
enum class Others { Standing, Oncoming, Posts };

struct GroupsRun {
    std::vector<Vector3> positions;
    uint64_t pairListBuilds = 0;
};

GroupsRun CrowdMeetingAnotherGroup(float skin, Others others) {
    physics::PhysicsScene scene;
    scene.settings.pairSkin = skin;
    physics::ShapeState ground;
    ground.geom = physics::ShapeGeom::Box({0, -1, 0}, Quaternion(1, 0, 0, 0), {40, 1, 80});
    scene.shapes.push_back(ground);
    auto add = [&](const Vector3& at, bool kinematic, bool sphere) {
        physics::BodyState b;
        b.position = at;
        b.kinematic = kinematic;
        scene.bodies.push_back(b);
        physics::ShapeState s;
        s.geom = sphere ? physics::ShapeGeom::Sphere(at, kinematic ? 0.8f : kMemberRadius)
                        : physics::ShapeGeom::Capsule(at, {0, kMemberHeight / 2 - kMemberRadius, 0},
                                                      kMemberRadius);
        s.body = static_cast<uint32_t>(scene.bodies.size() - 1);
        s.id = static_cast<uint32_t>(scene.shapes.size() + 1);
        scene.shapes.push_back(s);
    };
    // The crowd: a disc of 140 pulled gently to its centre, which is carried forward with it.
    const int crowd = 140;
    for (int i = 0; i < crowd; ++i) {
        const float r = 8.0f * std::sqrt((i + 0.5f) / crowd), a = i * 2.39996323f;
        add({r * std::cos(a), kMemberRest, r * std::sin(a)}, false, i % 7 == 0);
    }
    // The others ahead of it: a smaller crowd, or a row of posts across the track.
    Vector3 othersCentre(0, 0, 16.0f);
    const int others_ = others == Others::Posts ? 9 : 60;
    for (int i = 0; i < others_; ++i) {
        if (others == Others::Posts) {
            add({-12.0f + 3.0f * i, 0.8f, othersCentre.z}, true, true);
        } else {
            const float r = 5.0f * std::sqrt((i + 0.5f) / others_), a = i * 2.39996323f;
            add(othersCentre + Vector3(r * std::cos(a), kMemberRest, r * std::sin(a)), false, false);
        }
    }
    auto move = [&](int body, const Vector3& by) {
        scene.bodies[body].position += by;
        scene.shapes[body + 1].geom.center += by;
    };
    auto pull = [&](int body, const Vector3& to, float speed) {
        Vector3 d = to - scene.bodies[body].position;
        d.y = 0;
        const float len = glm::length(d);
        Vector3 v = len > 1e-3f ? d * (std::min(speed, 4.0f * len) / len) : Vector3(0.0f);
        v.y = scene.bodies[body].velocity.y;
        scene.bodies[body].velocity = v;
    };
    Vector3 crowdCentre(0.0f);
    GroupsRun run;
    const int steps = 300;
    for (int f = 0; f < steps; ++f) {
        // The crowd is carried forward 5 u/s: it reaches the others after about a second and is
        // through their place after about five.
        crowdCentre.z += 0.1f;
        for (int i = 0; i < crowd; ++i) {
            pull(i, crowdCentre, 1.5f);
            move(i, {0, 0, 0.1f});
        }
        if (others != Others::Posts) {
            if (others == Others::Oncoming) othersCentre.z -= 0.04f;
            for (int i = crowd; i < crowd + others_; ++i) pull(i, othersCentre, 1.0f);
        }
        scene.Step(kStep);
    }
    for (const physics::BodyState& b : scene.bodies) run.positions.push_back(b.position);
    run.pairListBuilds = scene.PairListBuilds();
    return run;
}

class GroupsMeeting : public ::testing::TestWithParam<Others> {};

TEST_P(GroupsMeeting, GroupsMovingApartKeepTheListAndMeetAsAFreshSearchFindsThem) {
    const GroupsRun fresh = CrowdMeetingAnotherGroup(0.0f, GetParam());  // a new search every step
    const GroupsRun kept = CrowdMeetingAnotherGroup(physics::SceneSettings{}.pairSkin, GetParam());
    ASSERT_EQ(fresh.positions.size(), kept.positions.size());
    for (size_t i = 0; i < fresh.positions.size(); ++i) {
        EXPECT_EQ(fresh.positions[i].x, kept.positions[i].x) << i;
        EXPECT_EQ(fresh.positions[i].y, kept.positions[i].y) << i;
        EXPECT_EQ(fresh.positions[i].z, kept.positions[i].z) << i;
    }
    EXPECT_EQ(fresh.pairListBuilds, 300u);
}

INSTANTIATE_TEST_SUITE_P(PhysicsScene, GroupsMeeting,
                         ::testing::Values(Others::Standing, Others::Oncoming, Others::Posts),
                         [](const auto& info) {
                             return std::string(info.param == Others::Standing   ? "CrowdStandingStill"
                                                : info.param == Others::Oncoming ? "CrowdComingTheOtherWay"
                                                                                 : "PostsAcrossTheTrack");
                         });

// Two rafts of bodies, side by side within the skin, each moving as one: one carried forward at
// 5 u/s, the other standing still (then, in the second case, coming the other way). No common
// shift holds both, but each raft fits the list after its own: it is made once, until the rafts
// come close.
TEST(PhysicsScene, TwoGroupsEachMovingAsOneKeepTheirPairList) {
    for (const float otherSpeed : {0.0f, -2.0f}) {
        physics::PhysicsScene scene;
        scene.settings.gravity = Vector3(0.0f);
        for (int raft = 0; raft < 2; ++raft) {
            for (int i = 0; i < 64; ++i) {
                physics::BodyState b;
                b.position = {1.5f * (i % 8), 0.0f, 1.5f * (i / 8) + 30.0f * raft};
                b.velocity = {0, 0, raft == 0 ? 5.0f : otherSpeed};
                b.useGravity = false;
                scene.bodies.push_back(b);
                physics::ShapeState s;
                s.geom = physics::ShapeGeom::Sphere(b.position, kMemberRadius);
                s.body = static_cast<uint32_t>(scene.bodies.size() - 1);
                s.id = s.body + 1;
                scene.shapes.push_back(s);
            }
        }
        // 19.5 apart, closing at 5 or 7 u/s: 100 steps leave them at least 5.5 apart.
        for (int f = 0; f < 100; ++f) scene.Step(kStep);
        EXPECT_EQ(scene.PairListBuilds(), 1u) << otherSpeed;
        EXPECT_NEAR(scene.bodies[0].position.z, 10.0f, 1e-3f);
        EXPECT_NEAR(scene.bodies[64].position.z, 30.0f + 2.0f * otherSpeed, 1e-3f);
    }
}

// Each shape on a body remembers the static shapes near it and looks again only once it has
// left the room around it; it must meet every static shape a fresh look-up would: track pieces
// it is carried onto, posts it runs into, a gate it crosses, after a teleport, with members lost
// and new ones joining.
struct TrackRun {
    std::vector<Vector3> positions;
    std::vector<std::pair<uint32_t, uint32_t>> gateTouches;  // (step, shape) on the gate
};

TrackRun CrowdCarriedAlongPiecedTrack(float staticSkin) {
    physics::PhysicsScene scene;
    scene.settings.staticSkin = staticSkin;
    uint32_t nextId = 1;
    auto addStatic = [&](const Vector3& centre, const Vector3& half, bool trigger = false) {
        physics::ShapeState s;
        s.geom = physics::ShapeGeom::Box(centre, Quaternion(1, 0, 0, 0), half);
        s.id = nextId++;
        s.trigger = trigger;
        s.listens = trigger;
        scene.shapes.push_back(s);
    };
    // Forty pieces of track 3 long, posts along both sides and a few in the way, a gate.
    for (int p = 0; p < 40; ++p) addStatic({0, -0.5f, -6.0f + 3.0f * p}, {6, 0.5f, 1.5f});
    for (int p = 0; p < 30; ++p) {
        addStatic({-6.5f, 1, -6.0f + 4.0f * p}, {0.5f, 1, 0.5f});
        addStatic({6.5f, 1, -6.0f + 4.0f * p}, {0.5f, 1, 0.5f});
    }
    for (float z : {14.0f, 31.0f, 52.0f}) addStatic({z > 30.0f ? 1.5f : -1.0f, 1, z}, {0.4f, 1, 0.4f});
    const uint32_t gate = static_cast<uint32_t>(scene.shapes.size());
    addStatic({0, 1, 40}, {5, 1, 0.3f}, true);
    const uint32_t movedPost = 40 + 2 * 29;  // the last post on the left, far ahead
    auto addMember = [&](const Vector3& at) {
        physics::BodyState b;
        b.position = at;
        scene.bodies.push_back(b);
        physics::ShapeState s;
        s.geom = physics::ShapeGeom::Capsule(at, {0, kMemberHeight / 2 - kMemberRadius, 0}, kMemberRadius);
        s.body = static_cast<uint32_t>(scene.bodies.size() - 1);
        s.id = nextId++;
        scene.shapes.push_back(s);
    };
    const size_t firstMember = scene.shapes.size();
    for (int i = 0; i < 60; ++i) {
        const float r = 3.5f * std::sqrt((i + 0.5f) / 60.0f), a = i * 2.39996323f;
        addMember({r * std::cos(a), kMemberRest, r * std::sin(a)});
    }
    TrackRun run;
    Vector3 centre(0.0f);
    for (uint32_t step = 0; step < 400; ++step) {
        if (step == 150) {
            // Three members lost: their bodies and shapes leave the arrays.
            for (int k = 0; k < 3; ++k) {
                const size_t body = 7 + 11 * k;
                scene.bodies.erase(scene.bodies.begin() + static_cast<long>(body));
                scene.shapes.erase(scene.shapes.begin() + static_cast<long>(firstMember + body));
                for (size_t si = firstMember + body; si < scene.shapes.size(); ++si) --scene.shapes[si].body;
            }
        }
        if (step == 220) {
            for (int k = 0; k < 4; ++k) addMember(centre + Vector3(-1.5f + k, kMemberRest, -2.0f));
        }
        if (step == 300) {
            // A post is put in the way just ahead of the crowd's front (the static index is made
            // again; the rooms of the members in front already reach the spot).
            float front = 0.0f;
            for (const physics::BodyState& b : scene.bodies) front = std::max(front, b.position.z);
            scene.shapes[movedPost].geom.center = {0.5f, 1, front + 1.4f};
            scene.MarkShapesChanged();
        }
        centre += Vector3(0, 0, 0.12f);
        for (size_t i = 0; i < scene.bodies.size(); ++i) {
            physics::BodyState& b = scene.bodies[i];
            Vector3 by(0, 0, 0.12f);
            if (step == 260 && i == 5) by.z += 6.0f;  // teleported ahead of the crowd
            b.position += by;
            scene.shapes[firstMember + i].geom.center += by;
            Vector3 to = centre - b.position;
            to.y = 0;
            const float len = glm::length(to);
            Vector3 v = len > 1e-3f ? to * (std::min(len, 3.0f) * 2.0f / len) : Vector3(0.0f);
            v.y = b.velocity.y;
            b.velocity = v;
        }
        scene.Step(kStep);
        for (const physics::TouchingPair& t : scene.Touching()) {
            if (t.a == gate || t.b == gate) run.gateTouches.emplace_back(step, t.a == gate ? t.b : t.a);
        }
    }
    for (const physics::BodyState& b : scene.bodies) run.positions.push_back(b.position);
    return run;
}

TEST(PhysicsScene, StaticShapesRememberedNearEachBodyAreThoseAFreshLookUpFinds) {
    const TrackRun fresh = CrowdCarriedAlongPiecedTrack(0.0f);  // looked up again whenever a box moves
    const TrackRun kept = CrowdCarriedAlongPiecedTrack(physics::SceneSettings{}.staticSkin);
    ASSERT_EQ(fresh.positions.size(), 61u);
    ASSERT_EQ(kept.positions.size(), fresh.positions.size());
    int carriedThrough = 0;
    for (size_t i = 0; i < fresh.positions.size(); ++i) {
        EXPECT_EQ(fresh.positions[i].x, kept.positions[i].x) << i;
        EXPECT_EQ(fresh.positions[i].y, kept.positions[i].y) << i;
        EXPECT_EQ(fresh.positions[i].z, kept.positions[i].z) << i;
        // Carried over the pieces of track between the posts, every member still stands on them
        // (a few are held behind the posts in the way).
        EXPECT_NEAR(kept.positions[i].y, kMemberRest, 0.05f) << i;
        EXPECT_LT(std::fabs(kept.positions[i].x), 6.0f) << i;
        carriedThrough += kept.positions[i].z > 44.0f;
    }
    EXPECT_GE(carriedThrough, 50);
    EXPECT_EQ(kept.gateTouches, fresh.gateTouches);
    std::vector<uint32_t> crossed;
    for (const auto& [step, shape] : kept.gateTouches) crossed.push_back(shape);
    std::sort(crossed.begin(), crossed.end());
    crossed.erase(std::unique(crossed.begin(), crossed.end()), crossed.end());
    EXPECT_GE(crossed.size(), 50u);
}

TEST(PhysicsScene, MembersRemovedBetweenStepsLeaveTheSurvivorsWhereParkingThemWould) {
    const float skin = physics::SceneSettings{}.pairSkin;
    const std::vector<Vector3> removed = PulledCrowdWithBar(skin, Losses::Removed);
    const std::vector<Vector3> parked = PulledCrowdWithBar(skin, Losses::Parked);
    ASSERT_EQ(removed.size(), parked.size());
    for (size_t i = 0; i < removed.size(); ++i) {
        EXPECT_EQ(removed[i].x, parked[i].x) << i;
        EXPECT_EQ(removed[i].y, parked[i].y) << i;
        EXPECT_EQ(removed[i].z, parked[i].z) << i;
    }
}

// A scene of `count` standing capsules in a disc of the given radius on a ground box of the given
// half size; shape 0 is the ground, member i is body i with shape i + 1 (id i + 1).
physics::PhysicsScene DiscCrowdScene(int count, float radius, float groundHalf) {
    physics::PhysicsScene scene;
    physics::ShapeState ground;
    ground.geom = physics::ShapeGeom::Box({0, -1, 0}, Quaternion(1, 0, 0, 0), {groundHalf, 1, groundHalf});
    scene.shapes.push_back(ground);
    for (int i = 0; i < count; ++i) {
        float r = radius * std::sqrt((i + 0.5f) / count), a = i * 2.39996323f;
        physics::BodyState b;
        b.position = {r * std::cos(a), kMemberRest, r * std::sin(a)};
        scene.bodies.push_back(b);
        physics::ShapeState sh;
        sh.geom =
            physics::ShapeGeom::Capsule(b.position, {0, kMemberHeight / 2 - kMemberRadius, 0}, kMemberRadius);
        sh.body = static_cast<uint32_t>(i);
        sh.id = static_cast<uint32_t>(i + 1);
        scene.shapes.push_back(sh);
    }
    return scene;
}

// Takes member `at` out of a DiscCrowdScene between steps, as a run loses one.
void RemoveMember(physics::PhysicsScene& scene, size_t at) {
    scene.bodies.erase(scene.bodies.begin() + static_cast<long>(at));
    scene.shapes.erase(scene.shapes.begin() + 1 + static_cast<long>(at));
    for (size_t si = 1 + at; si < scene.shapes.size(); ++si) --scene.shapes[si].body;
}

TEST(PhysicsScene, WorkingArraysShrinkWhenTheCrowdDoes) {
    const int count = 2000;
    physics::PhysicsScene scene = DiscCrowdScene(count, 27.0f, 80.0f);
    auto steps = [&](int n) {
        for (int f = 0; f < n; ++f) {
            for (auto& b : scene.bodies) b.velocity = Vector3(-b.position.x, 0, -b.position.z) * 0.5f;
            scene.Step(kStep);
        }
    };
    steps(20);
    const size_t full = scene.ScratchBytes();
    // Three quarters lost, a few at a time, as a run loses them.
    while (scene.bodies.size() > count / 4) {
        for (int k = 0; k < 25; ++k) RemoveMember(scene, scene.bodies.size() / 2);
        steps(1);
    }
    steps(5);
    EXPECT_GT(scene.ContactCount(), 0u);
    EXPECT_LT(scene.ScratchBytes(), full / 2) << full;
}

// The shapes on bodies may come in any order of their bodies, several to a body or none to one:
// each body moves exactly as when its shapes come in order. The bodies stand far apart on one
// ground box (each meets only the ground), so the order changes nothing else: a member with two
// shapes on the ground, bodies with no shape at all, a kinematic one moved by hand, one with x
// frozen, one put somewhere else by hand (teleported), one pushed across the ground.
TEST(PhysicsScene, BodiesMoveAlikeWhateverOrderTheirShapesComeIn) {
    auto run = [](bool shuffled) {
        physics::PhysicsScene scene;
        for (int i = 0; i < 7; ++i) {
            physics::BodyState b;
            b.position = {10.0f * static_cast<float>(i) - 30.0f, kMemberRest + 0.3f, 0.0f};
            b.velocity = {0.5f * static_cast<float>(i % 3), 0.0f, 1.5f};
            scene.bodies.push_back(b);
        }
        scene.bodies[2].kinematic = true;
        scene.bodies[3].frozenAxes = physics::kAxisX;
        scene.bodies[3].velocity.x = 4.0f;
        physics::ShapeState ground;
        ground.geom = physics::ShapeGeom::Box({0, -1, 0}, Quaternion(1, 0, 0, 0), {100, 1, 100});
        ground.id = 100;
        auto member = [&](uint32_t body, uint32_t id, float dx) {
            physics::ShapeState sh;
            const Vector3 at = scene.bodies[body].position + Vector3(dx, 0, 0);
            sh.geom =
                physics::ShapeGeom::Capsule(at, {0, kMemberHeight / 2 - kMemberRadius, 0}, kMemberRadius);
            sh.body = body;
            sh.id = id;
            sh.listens = true;
            return sh;
        };
        // Bodies 1 and 6 have no shape; body 0 has two, side by side (first, then second).
        const physics::ShapeState first = member(0, 1, -0.6f), second = member(0, 2, 0.6f);
        const physics::ShapeState s2 = member(2, 3, 0), s3 = member(3, 4, 0), s4 = member(4, 5, 0),
                                  s5 = member(5, 6, 0);
        if (shuffled) {
            scene.shapes = {s5, ground, s4, first, s3, second, s2};
        } else {
            scene.shapes = {ground, first, second, s2, s3, s4, s5};
        }
        for (int f = 0; f < 60; ++f) {
            // The kinematic body and its shape moved by hand; body 4 put 3 units further on once.
            const Vector3 by = f == 20 ? Vector3(0, 0, 3) : Vector3(0);
            for (physics::ShapeState& sh : scene.shapes) {
                if (sh.body == 2) sh.geom.center += Vector3(0.05f, 0, 0);
                if (sh.body == 4) sh.geom.center += by;
            }
            scene.bodies[2].position += Vector3(0.05f, 0, 0);
            scene.bodies[4].position += by;
            scene.Step(kStep);
        }
        return scene.bodies;
    };
    const std::vector<physics::BodyState> ordered = run(false), shuffled = run(true);
    ASSERT_EQ(ordered.size(), shuffled.size());
    for (size_t i = 0; i < ordered.size(); ++i) {
        EXPECT_EQ(std::memcmp(&ordered[i].position, &shuffled[i].position, sizeof(Vector3)), 0) << i;
        EXPECT_EQ(std::memcmp(&ordered[i].velocity, &shuffled[i].velocity, sizeof(Vector3)), 0) << i;
    }
    // The run did what it says: the shapeless bodies fell, the others stand on the ground.
    EXPECT_LT(ordered[1].position.y, -5.0f);
    EXPECT_LT(ordered[6].position.y, -5.0f);
    for (size_t i : {0u, 3u, 4u, 5u}) EXPECT_NEAR(ordered[i].position.y, kMemberRest, 0.05f) << i;
    EXPECT_EQ(ordered[3].position.x, 0.0f);
    EXPECT_GT(ordered[4].position.z, 3.2f);
}

// Queries between steps see every shape where the step left it: members lost between steps, a
// shape naming a body that is not there, a kinematic pusher, statics, one query or many.
TEST(PhysicsScene, OverlapAfterEachStepFindsWhatATestOfEveryShapeFinds) {
    const int count = 400;
    physics::PhysicsScene scene = DiscCrowdScene(count, 11.0f, 40.0f);
    scene.bodies[7].kinematic = true;
    for (int i = 0; i < count; ++i) scene.shapes[i + 1].trigger = i % 50 == 3;
    std::vector<uint32_t> hits;
    int checked = 0, found = 0, strayFound = 0;
    for (int f = 0; f < 60; ++f) {
        for (auto& b : scene.bodies) b.velocity = Vector3(-b.position.z, 0, b.position.x) * 0.8f;
        scene.bodies[7].position += Vector3(0.05f, 0, 0);  // the pusher, moved by hand with its shape
        scene.shapes[8].geom.center += Vector3(0.05f, 0, 0);
        if (f % 9 == 4) {  // members lost between steps, as a run loses them
            for (int k = 0; k < 5; ++k) RemoveMember(scene, (scene.bodies.size() * (k + 2)) / 9);
        }
        if (f == 20) {  // a shape on a body that does not exist: kept as it stands
            physics::ShapeState stray = scene.shapes[1];
            stray.geom.center = {6.0f, kMemberRest, 0.0f};
            stray.body = 100000;
            stray.id = 100000;
            scene.shapes.push_back(stray);
        }
        if (f == 40) scene.shapes.pop_back();
        scene.Step(kStep);
        if (f % 7 == 5) continue;  // a step with no query after it
        const int queries = f % 3 == 0 ? 8 : 1;
        for (int q = 0; q < queries; ++q) {
            const float a = 0.7f * static_cast<float>(f * 8 + q);
            const physics::ShapeGeom query =
                physics::ShapeGeom::Box({6.0f * std::cos(a), kMemberRest, 6.0f * std::sin(a)},
                                        Quaternion(1, 0, 0, 0), {2.5f, 1.0f, 2.5f});
            scene.Overlap(query, hits);
            std::vector<uint32_t> expected;
            for (uint32_t si = 0; si < scene.shapes.size(); ++si)
                if (physics::Intersects(query, scene.shapes[si].geom)) expected.push_back(si);
            ASSERT_EQ(hits, expected) << "step " << f << " query " << q;
            ++checked;
            found += static_cast<int>(hits.size());
            strayFound += f > 20 && f <= 40 && hits.back() == scene.shapes.size() - 1;
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_GT(found, 20 * checked) << "the queries cover members, not only the ground";
    EXPECT_GT(strayFound, 3) << "and the shape on no body";
}

struct GeometryCase {
    const char* name;
    physics::ShapeGeom a, b;
    float distance;
    Vector3 normal;
};

class ClosestFeatures : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(ClosestFeatures, DistanceAndNormal) {
    const GeometryCase& c = GetParam();
    physics::Separation s = physics::Separate(c.a, c.b);
    EXPECT_NEAR(s.distance, c.distance, 1e-4f);
    EXPECT_NEAR(s.normal.x, c.normal.x, 1e-4f);
    EXPECT_NEAR(s.normal.y, c.normal.y, 1e-4f);
    EXPECT_NEAR(s.normal.z, c.normal.z, 1e-4f);
    physics::Separation back = physics::Separate(c.b, c.a);
    EXPECT_NEAR(back.distance, c.distance, 1e-4f) << "the same gap either way round";
    EXPECT_NEAR(glm::dot(back.normal, c.normal), -1.0f, 1e-4f);
}

using physics::ShapeGeom;
const Quaternion kIdentity(1, 0, 0, 0);
const float kDiag = std::sqrt(0.5f);

INSTANTIATE_TEST_SUITE_P(
    Shapes, ClosestFeatures,
    ::testing::Values(
        GeometryCase{"Spheres",
                     ShapeGeom::Sphere({0, 0, 0}, 0.5f),
                     ShapeGeom::Sphere({2, 0, 0}, 0.5f),
                     1.0f,
                     {1, 0, 0}},
        // Upright capsules at different heights still touch level: the push is sideways.
        GeometryCase{"UprightSideBySide",
                     ShapeGeom::Capsule({0, 1, 0}, {0, 0.5f, 0}, 0.5f),
                     ShapeGeom::Capsule({0.9f, 1.3f, 0}, {0, 0.5f, 0}, 0.5f),
                     -0.1f,
                     {1, 0, 0}},
        GeometryCase{"UprightStacked",
                     ShapeGeom::Capsule({0, 0, 0}, {0, 0.5f, 0}, 0.5f),
                     ShapeGeom::Capsule({0, 3, 0}, {0, 0.5f, 0}, 0.5f),
                     1.0f,
                     {0, 1, 0}},
        GeometryCase{"CrossedCapsules",
                     ShapeGeom::Capsule({0, 0, 0}, {1, 0, 0}, 0.25f),
                     ShapeGeom::Capsule({0.5f, 1, 0}, {0, 0, 1}, 0.25f),
                     0.5f,
                     {0, 1, 0}},
        GeometryCase{"LyingCapsuleOverBox",
                     ShapeGeom::Capsule({0, 1, 0}, {1, 0, 0}, 0.25f),
                     ShapeGeom::Box({0, 0, 0}, kIdentity, {2, 0.5f, 2}),
                     0.25f,
                     {0, -1, 0}},
        GeometryCase{"TiltedCapsuleOverBoxEdge", ShapeGeom::Capsule({0, 2, 0}, {kDiag, kDiag, 0}, 0.1f),
                     ShapeGeom::Box({0, 0, 0}, kIdentity, {0.5f, 0.5f, 0.5f}),
                     std::hypot(0.5f - kDiag, 2 - kDiag - 0.5f) - 0.1f,
                     -glm::normalize(Vector3(0.5f - kDiag, 1.5f - kDiag, 0))},
        GeometryCase{"SphereDeepInBox",
                     ShapeGeom::Sphere({0, 0.4f, 0}, 0.5f),
                     ShapeGeom::Box({0, 0, 0}, kIdentity, {0.5f, 0.5f, 0.5f}),
                     -0.6f,
                     {0, -1, 0}},
        GeometryCase{"BoxOnItsEdgeOverBox",
                     ShapeGeom::Box({0, 0, 0}, kIdentity, {1, 1, 1}),
                     ShapeGeom::Box({0, 3, 0}, glm::angleAxis(0.7853982f, Vector3(0, 0, 1)), {1, 1, 1}),
                     2.0f - std::sqrt(2.0f),
                     {0, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace physics_test
