// Component lookups by type id: the answers match the class hierarchy for final classes, open
// base classes, behaviours and interfaces a behaviour implements, and each class keeps its id.

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

using namespace engine;

namespace {

class Base : public Behaviour {};
class Derived : public Base {};
class Listener : public Behaviour, public AnimationEventReceiver {
public:
    std::string heard;
    void OnAnimationEvent(const std::string& method) override { heard = method; }
};

TEST(ComponentType, LookupsFollowTheClassHierarchy) {
    World w;
    GameObject* o = w.CreateGameObject("O");
    auto* box = o->AddComponent<BoxCollider>();
    auto* derived = o->AddComponent<Derived>();
    auto* listener = o->AddComponent<Listener>();
    auto* body = o->AddComponent<Rigidbody>();

    struct Row {
        Component* c;
        bool collider, box, sphere, behaviour, base, derived, receiver;
    };
    const Row rows[] = {
        {box, true, true, false, false, false, false, false},
        {derived, false, false, false, true, true, true, false},
        {listener, false, false, false, true, false, false, true},
        {body, false, false, false, false, false, false, false},
    };
    for (int pass = 0; pass < 2; ++pass) {  // the second pass reads the answers learned by the first
        for (const Row& r : rows) {
            SCOPED_TRACE(r.c->TypeName());
            EXPECT_TRUE(r.c->Is<Component>());
            EXPECT_EQ(r.c->Is<Collider>(), r.collider);
            EXPECT_EQ(r.c->Is<BoxCollider>(), r.box);
            EXPECT_EQ(r.c->Is<SphereCollider>(), r.sphere);
            EXPECT_EQ(r.c->Is<Behaviour>(), r.behaviour);
            EXPECT_EQ(r.c->Is<Base>(), r.base);
            EXPECT_EQ(r.c->Is<Derived>(), r.derived);
            EXPECT_EQ(r.c->As<AnimationEventReceiver>() != nullptr, r.receiver);
        }
    }
    EXPECT_EQ(o->GetComponent<Collider>(), box);
    EXPECT_EQ(o->GetComponent<Base>(), derived);
    EXPECT_EQ(o->GetComponent<Behaviour>(), derived);
    EXPECT_EQ(o->GetComponents<Behaviour>().size(), 2u);
    EXPECT_EQ(o->GetComponent<SphereCollider>(), nullptr);
    // An interface reached from a behaviour is the same object, with the right address.
    AnimationEventReceiver* receiver = listener->As<AnimationEventReceiver>();
    ASSERT_NE(receiver, nullptr);
    receiver->OnAnimationEvent("Step");
    EXPECT_EQ(listener->heard, "Step");

    EXPECT_EQ(box->TypeId(), TypeIdOf<BoxCollider>());
    EXPECT_NE(TypeIdOf<Base>(), TypeIdOf<Derived>());
    EXPECT_EQ(o->AddComponent<Derived>()->TypeId(), derived->TypeId()) << "one id per class";
}

}  // namespace
