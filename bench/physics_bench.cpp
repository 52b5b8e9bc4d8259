// The crowd workload on our physics, on Bullet 3 (as shipped and tuned for a flat floor) and on
// Box2D 2.4 (the same crowd seen from above), side by side.
//
// A static ground box 400 long with its top at y = 0; N upright members (capsule 0.55 x 2.2 or
// sphere 0.55, mass 1, gravity, rotation frozen) spawned in a disc of radius sqrt(N) * 0.6. Every
// step each member's horizontal velocity is set to 6 units/s towards a centre that advances 0.1
// along +z per step, and every member is carried 0.1 forward with it, as the children of a moving
// parent are. A 5 x 4 x 1 box trigger stands across the track ahead; the members overlapping it
// are counted every step. Fixed step 0.02 s, one thread.
//
// Bullet is run as shipped (a ground box, the default broad phase, split impulse on) and tuned
// for this floor: a static plane for the ground, split impulse off, and either broad phase
// (dynamic tree or sweep and prune). Box2D gets the planar form of the same crowd: circles of
// radius 0.55, mass 1, rotation fixed, no gravity and no ground; each step every circle's
// velocity is set to 6 units/s towards the centre (advancing 5 units/s) plus the 5 units/s
// the crowd is carried forward with; a 5 x 1 sensor box ahead counts the circles it touches.
// It runs at velocity/position iterations 4/2 and at its default 8/3: at 2,000 circles the two are
// within 5 % of each other, at 5,000 8/3 is the faster on the development machine (it ends with
// 29k contacts against 43k).
//
// One benchmark iteration is one step, measured after a warm-up. Counters: N, the share of
// members standing on the ground at the end (centre within 0.1 of resting height), the average
// trigger count per step, and (ours) the contacts solved in the last step.
//
//     ./physics_bench --benchmark_counters_tabular=true --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace {

using engine::Vector3;

constexpr float kDt = 0.02f;
constexpr float kRadius = 0.55f;
constexpr float kHeight = 2.2f;
constexpr float kSpeed = 6.0f;
constexpr float kAdvance = 0.1f;
constexpr int kWarmup = 50;
constexpr int kMeasured = 150;
constexpr float kGroundLength = 400.0f;
constexpr float kGroundThickness = 2.0f;

enum class Shape { Capsule = 0, Sphere = 1 };

float RestHeight(Shape s) {
    return s == Shape::Capsule ? kHeight * 0.5f : kRadius;
}

struct Layout {
    std::vector<Vector3> spawn;
    Vector3 groundCenter, groundHalf;
    Vector3 triggerCenter, triggerHalf;
};

Layout MakeLayout(int n, Shape shape) {
    Layout l;
    const float disc = std::sqrt(static_cast<float>(n)) * 0.6f;
    for (int i = 0; i < n; ++i) {
        // Sunflower spiral: an even spread over the disc.
        float r = disc * std::sqrt((i + 0.5f) / n);
        float a = i * 2.39996323f;
        l.spawn.emplace_back(r * std::cos(a), RestHeight(shape), r * std::sin(a));
    }
    const float width = std::max(20.0f, 2.0f * disc + 10.0f);
    const float start = -disc - 10.0f;
    l.groundHalf = {width * 0.5f, kGroundThickness * 0.5f, kGroundLength * 0.5f};
    l.groundCenter = {0, -kGroundThickness * 0.5f, start + kGroundLength * 0.5f};
    l.triggerHalf = {2.5f, 2.0f, 0.5f};
    l.triggerCenter = {0, 2.0f, disc + 3.0f};
    return l;
}

Vector3 Drive(const Vector3& position, const Vector3& velocity, const Vector3& centre) {
    Vector3 to = centre - position;
    to.y = 0;
    float len = std::sqrt(to.x * to.x + to.z * to.z);
    Vector3 v = len > 1e-4f ? to * (kSpeed / len) : Vector3(0.0f);
    v.y = velocity.y;
    return v;
}

void Report(benchmark::State& state, int n, int grounded, double triggerSum, double contacts) {
    state.counters["N"] = n;
    state.counters["ground"] = static_cast<double>(grounded) / n;
    state.counters["trigger"] = triggerSum / static_cast<double>(state.iterations());
    if (contacts >= 0) state.counters["contacts"] = contacts;
}

// ---------------------------------------------------------------- ours, through the world

/// The crowd controller as the game has it: moves the centre and steers the members.
class CrowdDriver : public engine::Behaviour {
public:
    std::vector<engine::Rigidbody*> members;
    void FixedUpdate() override {
        engine::Transform& t = transform();
        Vector3 centre = t.GetPosition() + Vector3(0, 0, kAdvance);
        t.SetPosition(centre);  // carries every member along
        for (engine::Rigidbody* rb : members) {
            rb->SetVelocity(Drive(rb->transform().GetPosition(), rb->GetVelocity(), centre));
        }
    }
};

void BM_OursWorld(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Shape shape = static_cast<Shape>(state.range(1));
    const Layout layout = MakeLayout(n, shape);
    engine::World world;
    engine::PhysicsWorld& physics = world.GetSubsystem<engine::PhysicsWorld>();

    engine::GameObject* ground = world.CreateGameObject("Ground");
    ground->transform().SetPosition(layout.groundCenter);
    ground->AddComponent<engine::BoxCollider>()->size = layout.groundHalf * 2.0f;
    engine::GameObject* gate = world.CreateGameObject("Gate");
    gate->transform().SetPosition(layout.triggerCenter);
    auto* trigger = gate->AddComponent<engine::BoxCollider>();
    trigger->size = layout.triggerHalf * 2.0f;
    trigger->isTrigger = true;

    engine::GameObject* centre = world.CreateGameObject("Crowd");
    auto* driver = centre->AddComponent<CrowdDriver>();
    std::vector<engine::Transform*> members;
    for (const Vector3& p : layout.spawn) {
        engine::GameObject* m = world.CreateGameObject("Member", &centre->transform());
        m->transform().SetLocalPosition(p);
        auto* rb = m->AddComponent<engine::Rigidbody>();
        rb->constraints = engine::RigidbodyConstraints::FreezeRotation;
        if (shape == Shape::Capsule) {
            auto* c = m->AddComponent<engine::CapsuleCollider>();
            c->radius = kRadius;
            c->height = kHeight;
        } else {
            m->AddComponent<engine::SphereCollider>()->radius = kRadius;
        }
        world.CreateGameObject("Visual", &m->transform());  // as a member's mesh child
        driver->members.push_back(rb);
        members.push_back(&m->transform());
    }

    std::vector<engine::Collider*> hits;
    auto countTrigger = [&] {
        physics.OverlapBox(layout.triggerCenter, layout.triggerHalf, engine::Quaternion(1, 0, 0, 0), hits);
        int count = 0;
        for (engine::Collider* c : hits) count += c->GetAttachedRigidbody() != nullptr;
        return count;
    };
    for (int i = 0; i < kWarmup; ++i) {
        world.Tick(kDt);
        countTrigger();
    }
    double triggerSum = 0;
    for (auto _ : state) {
        world.Tick(kDt);
        triggerSum += countTrigger();
    }
    int grounded = 0;
    for (engine::Transform* t : members)
        grounded += std::fabs(t->GetPosition().y - RestHeight(shape)) <= 0.1f;
    Report(state, n, grounded, triggerSum, static_cast<double>(physics.GetScene().ContactCount()));
}

// ---------------------------------------------------------------- ours, the scene arrays directly

void BM_OursScene(benchmark::State& state) {
    namespace ph = engine::physics;
    const int n = static_cast<int>(state.range(0));
    const Shape shape = static_cast<Shape>(state.range(1));
    const Layout layout = MakeLayout(n, shape);
    ph::PhysicsScene scene;

    ph::ShapeState ground;
    ground.geom = ph::ShapeGeom::Box(layout.groundCenter, engine::Quaternion(1, 0, 0, 0), layout.groundHalf);
    ground.id = 0;
    scene.shapes.push_back(ground);
    ph::ShapeState gate;
    gate.geom = ph::ShapeGeom::Box(layout.triggerCenter, engine::Quaternion(1, 0, 0, 0), layout.triggerHalf);
    gate.id = 1;
    gate.trigger = true;
    scene.shapes.push_back(gate);
    const float core = kHeight * 0.5f - kRadius;
    for (int i = 0; i < n; ++i) {
        ph::BodyState b;
        b.position = layout.spawn[i];
        scene.bodies.push_back(b);
        ph::ShapeState s;
        s.geom = shape == Shape::Capsule ? ph::ShapeGeom::Capsule(b.position, {0, core, 0}, kRadius)
                                         : ph::ShapeGeom::Sphere(b.position, kRadius);
        s.body = static_cast<uint32_t>(i);
        s.id = static_cast<uint32_t>(i + 2);
        scene.shapes.push_back(s);
    }

    Vector3 centre(0.0f);
    const Vector3 carry(0, 0, kAdvance);
    std::vector<uint32_t> hits;
    auto step = [&] {
        centre += carry;
        for (int i = 0; i < n; ++i) {
            ph::BodyState& b = scene.bodies[i];
            b.position += carry;
            scene.shapes[i + 2].geom.center += carry;
            b.velocity = Drive(b.position, b.velocity, centre);
        }
        scene.Step(kDt);
        scene.Overlap(gate.geom, hits);
        int count = 0;
        for (uint32_t s : hits) count += scene.shapes[s].body != ph::kNoBody;
        return count;
    };
    for (int i = 0; i < kWarmup; ++i) step();
    double triggerSum = 0;
    for (auto _ : state) triggerSum += step();
    int grounded = 0;
    for (const ph::BodyState& b : scene.bodies)
        grounded += std::fabs(b.position.y - RestHeight(shape)) <= 0.1f;
    Report(state, n, grounded, triggerSum, static_cast<double>(scene.ContactCount()));
}

// ---------------------------------------------------------------- Bullet

struct TriggerCount : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* trigger = nullptr;
    std::vector<int>* stamp = nullptr;
    int pass = 0;
    int count = 0;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        if (cp.getDistance() > 0) return 0;
        const btCollisionObject* other =
            a->getCollisionObject() == trigger ? b->getCollisionObject() : a->getCollisionObject();
        int index = other->getUserIndex();
        if (index >= 0 && (*stamp)[index] != pass) {
            (*stamp)[index] = pass;
            ++count;
        }
        return 0;
    }
};

btVector3 ToBt(const Vector3& v) {
    return {v.x, v.y, v.z};
}

enum class BulletSetup { AsShipped, TunedTree, TunedSweep };

void RunBullet(benchmark::State& state, BulletSetup setup) {
    const int n = static_cast<int>(state.range(0));
    const Shape shape = static_cast<Shape>(state.range(1));
    const Layout layout = MakeLayout(n, shape);
    const bool tuned = setup != BulletSetup::AsShipped;

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    std::unique_ptr<btBroadphaseInterface> broadphase;
    if (setup == BulletSetup::TunedSweep) {
        // Sweep and prune over the region the crowd runs through (it covers the whole track).
        const float reach = std::max(layout.groundHalf.x, 50.0f) + 20.0f;
        broadphase = std::make_unique<btAxisSweep3>(
            btVector3(-reach, -50, layout.groundCenter.z - layout.groundHalf.z),
            btVector3(reach, 50, layout.groundCenter.z + layout.groundHalf.z),
            static_cast<unsigned short>(std::min(n + 16, 16000)));
    } else {
        broadphase = std::make_unique<btDbvtBroadphase>();
    }
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, broadphase.get(), &solver, &config);
    world.setGravity(btVector3(0, -9.81f, 0));
    if (tuned) world.getSolverInfo().m_splitImpulse = false;

    btBoxShape groundBox(ToBt(layout.groundHalf));
    btStaticPlaneShape groundPlane(btVector3(0, 1, 0), 0);
    btCollisionShape* groundShape = tuned ? static_cast<btCollisionShape*>(&groundPlane) : &groundBox;
    btTransform groundPose;
    groundPose.setIdentity();
    if (!tuned) groundPose.setOrigin(ToBt(layout.groundCenter));
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, groundShape));
    ground.setWorldTransform(groundPose);
    ground.setUserIndex(-1);
    world.addRigidBody(&ground);

    btBoxShape triggerShape(ToBt(layout.triggerHalf));
    btCollisionObject trigger;
    trigger.setCollisionShape(&triggerShape);
    btTransform triggerPose;
    triggerPose.setIdentity();
    triggerPose.setOrigin(ToBt(layout.triggerCenter));
    trigger.setWorldTransform(triggerPose);
    trigger.setCollisionFlags(trigger.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    trigger.setUserIndex(-1);
    world.addCollisionObject(&trigger, btBroadphaseProxy::SensorTrigger,
                             btBroadphaseProxy::AllFilter & ~btBroadphaseProxy::SensorTrigger);

    // btCapsuleShape takes the height of the cylinder between the caps.
    std::unique_ptr<btCollisionShape> memberShape;
    if (shape == Shape::Capsule) {
        memberShape = std::make_unique<btCapsuleShape>(kRadius, kHeight - 2 * kRadius);
    } else {
        memberShape = std::make_unique<btSphereShape>(kRadius);
    }
    btVector3 inertia(0, 0, 0);
    memberShape->calculateLocalInertia(1.0f, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < n; ++i) {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, memberShape.get(), inertia);
        auto body = std::make_unique<btRigidBody>(info);
        btTransform pose;
        pose.setIdentity();
        pose.setOrigin(ToBt(layout.spawn[i]));
        body->setWorldTransform(pose);
        body->setAngularFactor(0);  // rotation frozen
        body->setActivationState(DISABLE_DEACTIVATION);
        body->setUserIndex(i);
        world.addRigidBody(body.get());
        bodies.push_back(std::move(body));
    }

    std::vector<int> stamp(n, -1);
    TriggerCount counter;
    counter.trigger = &trigger;
    counter.stamp = &stamp;
    Vector3 centre(0.0f);
    const btVector3 carry(0, 0, kAdvance);
    auto step = [&] {
        centre += Vector3(0, 0, kAdvance);
        for (auto& body : bodies) {
            btTransform pose = body->getWorldTransform();
            pose.setOrigin(pose.getOrigin() + carry);
            body->setWorldTransform(pose);
            body->setInterpolationWorldTransform(pose);
            const btVector3& o = pose.getOrigin();
            const btVector3& v = body->getLinearVelocity();
            Vector3 nv = Drive({o.x(), o.y(), o.z()}, {v.x(), v.y(), v.z()}, centre);
            body->setLinearVelocity(ToBt(nv));
        }
        world.stepSimulation(kDt, 1, kDt);
        ++counter.pass;
        counter.count = 0;
        world.contactTest(&trigger, counter);
        return counter.count;
    };
    for (int i = 0; i < kWarmup; ++i) step();
    double triggerSum = 0;
    for (auto _ : state) triggerSum += step();
    int grounded = 0;
    for (auto& body : bodies) {
        grounded += std::fabs(body->getWorldTransform().getOrigin().y() - RestHeight(shape)) <= 0.1f;
    }
    Report(state, n, grounded, triggerSum, -1);
    for (auto& body : bodies) world.removeRigidBody(body.get());
    world.removeCollisionObject(&trigger);
    world.removeRigidBody(&ground);
}

void BM_Bullet(benchmark::State& state) {
    RunBullet(state, BulletSetup::AsShipped);
}
void BM_BulletTunedTree(benchmark::State& state) {
    RunBullet(state, BulletSetup::TunedTree);
}
void BM_BulletTunedSweep(benchmark::State& state) {
    RunBullet(state, BulletSetup::TunedSweep);
}

// ---------------------------------------------------------------- Box2D, from above

void BM_Box2D(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int velocityIterations = static_cast<int>(state.range(1));
    const int positionIterations = static_cast<int>(state.range(2));
    const Layout layout = MakeLayout(n, Shape::Sphere);  // x/z of the spawn become x/y

    b2World world(b2Vec2(0.0f, 0.0f));
    b2CircleShape circle;
    circle.m_radius = kRadius;
    b2FixtureDef memberFixture;
    memberFixture.shape = &circle;
    memberFixture.density = 1.0f / (3.14159265f * kRadius * kRadius);  // mass 1
    memberFixture.friction = 0.5f;
    std::vector<b2Body*> bodies;
    for (int i = 0; i < n; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(layout.spawn[i].x, layout.spawn[i].z);
        def.fixedRotation = true;
        def.allowSleep = false;
        b2Body* body = world.CreateBody(&def);
        body->CreateFixture(&memberFixture);
        bodies.push_back(body);
    }
    b2BodyDef sensorDef;
    sensorDef.position.Set(layout.triggerCenter.x, layout.triggerCenter.z);
    b2Body* sensor = world.CreateBody(&sensorDef);
    b2PolygonShape sensorBox;
    sensorBox.SetAsBox(layout.triggerHalf.x, layout.triggerHalf.z);
    b2FixtureDef sensorFixture;
    sensorFixture.shape = &sensorBox;
    sensorFixture.isSensor = true;
    sensor->CreateFixture(&sensorFixture);

    const float carry = kAdvance / kDt;
    Vector3 centre(0.0f);
    auto step = [&] {
        centre.z += kAdvance;
        for (b2Body* body : bodies) {
            const b2Vec2 p = body->GetPosition();
            Vector3 v = Drive({p.x, 0, p.y}, Vector3(0.0f), centre);
            body->SetLinearVelocity(b2Vec2(v.x, v.z + carry));
        }
        world.Step(kDt, velocityIterations, positionIterations);
        int count = 0;
        for (b2ContactEdge* e = sensor->GetContactList(); e; e = e->next)
            count += e->contact->IsTouching() ? 1 : 0;
        return count;
    };
    for (int i = 0; i < kWarmup; ++i) step();
    double triggerSum = 0;
    for (auto _ : state) triggerSum += step();
    state.counters["N"] = n;
    state.counters["trigger"] = triggerSum / static_cast<double>(state.iterations());
    state.counters["contacts"] = world.GetContactCount();
}

void CrowdSizes(benchmark::internal::Benchmark* b) {
    for (int n : {250, 500, 1000, 2000, 5000}) b->Args({n, static_cast<int>(Shape::Capsule)});
    for (int n : {1000, 5000}) b->Args({n, static_cast<int>(Shape::Sphere)});
    b->ArgNames({"N", "sphere"});
    b->Iterations(kMeasured);
    b->Unit(benchmark::kMillisecond);
    // Each run is repeated; the fastest one is the least disturbed by whatever else the machine
    // is doing (the simulation itself is deterministic, so every repetition does the same work).
    b->Repetitions(3);
    b->ComputeStatistics("min",
                         [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

/// The other engines at the sizes that matter (they take long: a full run is a few minutes).
void OtherSizes(benchmark::internal::Benchmark* b) {
    for (int n : {500, 2000, 5000}) b->Args({n, static_cast<int>(Shape::Capsule)});
    b->ArgNames({"N", "sphere"});
    b->Iterations(kMeasured);
    b->Unit(benchmark::kMillisecond);
    b->Repetitions(3);
    b->ComputeStatistics("min",
                         [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void Box2DSizes(benchmark::internal::Benchmark* b) {
    for (int n : {500, 2000, 5000}) {
        b->Args({n, 4, 2});
        b->Args({n, 8, 3});
    }
    b->ArgNames({"N", "vel", "pos"});
    b->Iterations(kMeasured);
    b->Unit(benchmark::kMillisecond);
    b->Repetitions(3);
    b->ComputeStatistics("min",
                         [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_OursWorld)->Apply(CrowdSizes);
BENCHMARK(BM_OursScene)->Apply(CrowdSizes);
BENCHMARK(BM_Bullet)->Apply(CrowdSizes);
BENCHMARK(BM_BulletTunedTree)->Apply(OtherSizes);
BENCHMARK(BM_BulletTunedSweep)->Apply(OtherSizes);
BENCHMARK(BM_Box2D)->Apply(Box2DSizes);

}  // namespace

BENCHMARK_MAIN();
