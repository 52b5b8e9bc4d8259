#pragma once
// A headless world ticked at the fixed step, with builders for the objects physics tests need.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace physics_test {

using namespace engine;

constexpr float kStep = 0.02f;
constexpr float kMemberRadius = 0.55f;
constexpr float kMemberHeight = 2.2f;
constexpr float kMemberRest = kMemberHeight * 0.5f;  // centre height of a member standing on y = 0

/// Writes down every trigger and collision callback its object receives.
class ContactLog : public Behaviour {
public:
    std::vector<std::string> triggers;    // names of the other objects, in order
    std::vector<std::string> collisions;  // names of the other objects, in order
    std::vector<Collision> collisionData;
    std::function<void(Collider&)> onTrigger;

    void OnTriggerEnter(Collider& other) override {
        triggers.push_back(other.gameObject().GetName());
        if (onTrigger) onTrigger(other);
    }
    void OnCollisionEnter(Collision& collision) override {
        collisions.push_back(collision.gameObject->GetName());
        collisionData.push_back(collision);
    }
};

class PhysicsFixture : public ::testing::Test {
protected:
    World world;
    PhysicsWorld& physics = world.GetSubsystem<PhysicsWorld>();

    void Tick(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.Tick(kStep);
    }
    void Seconds(float s) { Tick(static_cast<int>(s / kStep + 0.5f)); }

    /// A static box whose top face is at y = 0.
    GameObject* Ground(Vector3 size = {40, 1, 400}, Vector3 at = {0, 0, 0}) {
        GameObject* g = world.CreateGameObject("Ground");
        g->transform().SetPosition(at + Vector3(0, -size.y * 0.5f, 0));
        g->AddComponent<BoxCollider>()->size = size;
        return g;
    }

    /// An upright capsule member (rotation frozen, as the game makes them).
    GameObject* Member(const std::string& name, Vector3 at, Transform* parent = nullptr) {
        GameObject* m = world.CreateGameObject(name, parent);
        m->transform().SetPosition(at);
        auto* rb = m->AddComponent<Rigidbody>();
        rb->constraints = RigidbodyConstraints::FreezeRotation;
        auto* c = m->AddComponent<CapsuleCollider>();
        c->radius = kMemberRadius;
        c->height = kMemberHeight;
        return m;
    }

    GameObject* Sphere(const std::string& name, Vector3 at, float radius, bool withBody) {
        GameObject* s = world.CreateGameObject(name);
        s->transform().SetPosition(at);
        if (withBody) s->AddComponent<Rigidbody>();
        s->AddComponent<SphereCollider>()->radius = radius;
        return s;
    }

    /// A static box trigger with a ContactLog.
    GameObject* Trigger(const std::string& name, Vector3 at, Vector3 size, ContactLog** log = nullptr) {
        GameObject* t = world.CreateGameObject(name);
        t->transform().SetPosition(at);
        auto* box = t->AddComponent<BoxCollider>();
        box->size = size;
        box->isTrigger = true;
        auto* l = t->AddComponent<ContactLog>();
        if (log) *log = l;
        return t;
    }

    static Rigidbody& Body(GameObject* o) { return *o->GetComponent<Rigidbody>(); }
    static Vector3 Pos(GameObject* o) { return o->transform().GetPosition(); }
};

}  // namespace physics_test
