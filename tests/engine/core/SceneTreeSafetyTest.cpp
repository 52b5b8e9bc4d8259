// Structural changes (SetParent, Destroy, AddComponent, RemoveComponent, new children) made from
// inside the engine's own walks: destruction, activation, physics event delivery and the
// Update pass. Each either happens, is deferred, or is refused with an error; the tree stays
// sound either way (CheckSceneTree), and the sanitizer builds see no stray memory access.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/ScopedLogCapture.h"
#include "tests/engine/physics/PhysicsFixture.h"

using namespace engine;

namespace {

constexpr float kStep = 0.02f;

// Joins the problems into one string, so comparing it with "" prints every problem when a check
// fails. An empty result means a sound tree.
std::string Faults(const World& w) {
    std::string out;
    for (const std::string& f : w.CheckSceneTree()) out += f + "\n";
    return out;
}

/// A component with no callbacks of its own.
class Plain : public Component {};

/// Runs `act` once, from the callback named by `when`.
enum class Walk { DestroyOnDisable, DestroyOnDestroy, Activation, PhysicsEvent, UpdatePass };

class Actor : public Behaviour {
public:
    // Set by the tests after AddComponent. On an active object OnEnable has run by then, and with
    // this default and an empty act it does nothing.
    Walk when = Walk::UpdatePass;
    std::function<void()> act;
    bool fired = false;

    void OnEnable() override { Fire(Walk::Activation); }
    void OnDisable() override { Fire(Walk::DestroyOnDisable); }
    void OnDestroy() override { Fire(Walk::DestroyOnDestroy); }
    void OnTriggerEnter(Collider&) override { Fire(Walk::PhysicsEvent); }
    void Update() override { Fire(Walk::UpdatePass); }

private:
    void Fire(Walk w) {
        if (w != when || fired || !act) return;
        // Set before act runs, because act may cause more callbacks on this same behaviour, and
        // those must not start it again.
        fired = true;
        act();
    }
};

// ---------------------------------------------------------------- the three faults a review found

TEST(SceneTreeSafety, OnDestroyCannotMoveAChildOutOfTheDyingSubtree) {
    ScopedLogCapture log;
    World w;
    GameObject* parent = w.CreateGameObject("Parent");
    GameObject* child = w.CreateGameObject("Child", &parent->transform());
    GameObject* live = w.CreateGameObject("Live");
    auto* actor = parent->AddComponent<Actor>();
    actor->when = Walk::DestroyOnDestroy;
    // Runs in the parent's OnDestroy, when the destruction of the subtree is already under way and
    // the child still belongs to it.
    actor->act = [&] { child->transform().SetParent(&live->transform()); };
    Ref<GameObject> childRef(child);

    w.Destroy(parent);
    w.Tick(kStep);
    EXPECT_FALSE(childRef) << "the child goes with the subtree it was in when the destroy was asked";
    EXPECT_TRUE(log.Contains(LogLevel::Error, "'Child' is being destroyed"));
    // Before the fix the live parent held the freed child: reading it was a use after free.
    EXPECT_EQ(live->transform().GetChildCount(), 0);
    EXPECT_EQ(Faults(w), "");
}

TEST(SceneTreeSafety, AChildMovedOutAfterItsRootWasDestroyedIsNotLeftBehind) {
    ScopedLogCapture log;
    World w;
    GameObject* root = w.CreateGameObject("Root");
    GameObject* child = w.CreateGameObject("Child", &root->transform());
    GameObject* live = w.CreateGameObject("Live");
    Ref<GameObject> childRef(child);

    w.Destroy(root);
    // Made between the request and the tick that carries it out. The child is still a valid object
    // here, but it already counts as being destroyed along with its root.
    child->transform().SetParent(&live->transform());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "'Child' is being destroyed"));
    EXPECT_EQ(&child->transform().GetParent()->gameObject(), root) << "refused: it keeps its place";
    w.Tick(kStep);
    EXPECT_FALSE(childRef) << "it goes with its root instead of living on with its destroy request set";
    EXPECT_EQ(live->transform().GetChildCount(), 0);
    EXPECT_EQ(Faults(w), "");

    // The other way round: a live object is not moved into a subtree that is going away.
    GameObject* doomed = w.CreateGameObject("Doomed");
    w.Destroy(doomed);
    live->transform().SetParent(&doomed->transform());
    // Live is still a root, so it was not taken along when the tick below removes Doomed.
    EXPECT_EQ(live->transform().GetParent(), nullptr);
    w.Tick(kStep);
    EXPECT_EQ(w.Find("Live"), live);
    EXPECT_EQ(Faults(w), "");
}

class TriggerListening : public physics_test::PhysicsFixture {};

TEST_F(TriggerListening, ATriggerHearsAnEntryAfterAPlainComponentMadeWayForABehaviour) {
    // A trigger with no behaviour is not listened to; swapping a plain component for a behaviour
    // between two steps keeps the number of its components, and the entry must still be heard.
    GameObject* gate = world.CreateGameObject("Gate");
    gate->transform().SetPosition({0, 1, 0});
    auto* box = gate->AddComponent<BoxCollider>();
    box->size = {4, 4, 1};
    box->isTrigger = true;
    auto* plain = gate->AddComponent<Plain>();
    GameObject* m = Member("M", {0, physics_test::kMemberRest, -2.5f});
    // Without gravity the body keeps its height and flies straight along z into the trigger.
    Body(m).useGravity = false;
    Body(m).SetVelocity({0, 0, 5});
    // Lets the trigger be simulated while it has no behaviour, so that the swap below has to
    // change a state already settled.
    Tick(2);

    world.DestroyImmediate(plain);
    // The gate holds a box and a plain component before the swap, and a box and a behaviour after
    // it: two each time. Noticing the change by the count alone would miss it.
    auto* log = gate->AddComponent<physics_test::ContactLog>();
    ASSERT_EQ(gate->Components().size(), 2u) << "the swap keeps the count, as in the fault";
    // At 5 units a second from z = -2.5 the body reaches the gate's centre after half a second, so
    // one second covers the entry, and exactly one is expected.
    Seconds(1.0f);
    EXPECT_EQ(log->triggers, (std::vector<std::string>{"M"}));
}

// ---------------------------------------------------------------- every (walk, change) pair

enum class Change {
    // C leaves W, the object the walk runs on, for the live root L.
    MoveChildOut,
    // The reverse direction: the live root L is put under C and so into W's subtree.
    MoveLiveIn,
    DestroyChild,
    DestroySelf,
    AddComponent,
    RemoveComponent,
    DestroyImmediate,
    CreateChild
};

// These names become part of the test names, which may hold only letters, digits and underscores.
// The switch has no default, so compilers can warn when a new walk is left out; the "?" is only
// for values outside the enum.
const char* Name(Walk w) {
    switch (w) {
        case Walk::DestroyOnDisable:
            return "DestroyOnDisable";
        case Walk::DestroyOnDestroy:
            return "DestroyOnDestroy";
        case Walk::Activation:
            return "Activation";
        case Walk::PhysicsEvent:
            return "PhysicsEvent";
        case Walk::UpdatePass:
            return "UpdatePass";
    }
    return "?";
}
const char* Name(Change c) {
    switch (c) {
        case Change::MoveChildOut:
            return "MoveChildOut";
        case Change::MoveLiveIn:
            return "MoveLiveIn";
        case Change::DestroyChild:
            return "DestroyChild";
        case Change::DestroySelf:
            return "DestroySelf";
        case Change::AddComponent:
            return "AddComponent";
        case Change::RemoveComponent:
            return "RemoveComponent";
        case Change::DestroyImmediate:
            return "DestroyImmediate";
        case Change::CreateChild:
            return "CreateChild";
    }
    return "?";
}

// True for the walks in which W itself is already being destroyed while the change is made. The
// expectations below turn mostly on this.
bool DuringDestroy(Walk w) {
    return w == Walk::DestroyOnDisable || w == Walk::DestroyOnDestroy;
}

struct Pair {
    Walk walk;
    Change change;
};

class StructuralChange : public physics_test::PhysicsFixture, public ::testing::WithParamInterface<Pair> {};

// Builds one scene, makes one change from inside one walk, and then works out the expected outcome
// from the pair. The tree must be sound in all cases; whether the change took effect depends on
// whether W was dying.
TEST_P(StructuralChange, IsDoneDeferredOrRefusedAndTheTreeStaysSound) {
    const Walk walk = GetParam().walk;
    const Change change = GetParam().change;
    ScopedLogCapture log(LogLevel::Error);

    // Actor object W with a plain component, a child C, a live root L.
    GameObject* w = world.CreateGameObject("W");
    GameObject* c = world.CreateGameObject("C", &w->transform());
    GameObject* l = world.CreateGameObject("L");
    auto* plain = w->AddComponent<Plain>();
    // Switched off before the actor is attached. Otherwise OnEnable would run inside AddComponent,
    // before the walk and the action are set, and the later activation would have nothing to
    // report.
    if (walk == Walk::Activation) w->SetActive(false);
    if (walk == Walk::PhysicsEvent) {
        w->transform().SetPosition({0, 1, 0});
        auto* box = w->AddComponent<BoxCollider>();
        box->size = {4, 4, 1};
        box->isTrigger = true;
        GameObject* m = Member("M", {0, physics_test::kMemberRest, -2.5f});
        Body(m).useGravity = false;
        Body(m).SetVelocity({0, 0, 5});
    }
    // Taken while everything is alive. After the run these handles tell what survived, and the raw
    // pointers may be followed only where the object is known to exist.
    Ref<GameObject> wRef(w), cRef(c), lRef(l);
    Ref<Component> plainRef(plain);
    bool fired = false;
    // This and the next pointer stay null when the call is refused, which is how the checks tell a
    // refusal from a success.
    Component* added = nullptr;
    GameObject* created = nullptr;
    bool plainGoneAtOnce = false;

    auto* actor = w->AddComponent<Actor>();
    actor->when = walk;
    // Captures the test's locals by reference. The world belongs to the fixture and outlives them,
    // so it matters that an actor runs its action only once: callbacks during teardown then no
    // longer reach it.
    actor->act = [&] {
        fired = true;
        switch (change) {
            case Change::MoveChildOut:
                c->transform().SetParent(&l->transform());
                break;
            case Change::MoveLiveIn:
                l->transform().SetParent(&c->transform());
                break;
            case Change::DestroyChild:
                world.Destroy(c);
                break;
            case Change::DestroySelf:
                world.Destroy(w);
                break;
            case Change::AddComponent:
                added = w->AddComponent<Plain>();
                break;
            case Change::RemoveComponent:
                w->RemoveComponent(plain);
                break;
            case Change::DestroyImmediate:
                world.DestroyImmediate(plain);
                plainGoneAtOnce = plain->IsRemoved();
                break;
            case Change::CreateChild:
                created = world.CreateGameObject("New", &w->transform());
                break;
        }
    };

    // Starts the walks that need a push. The trigger entry and the Update pass come by themselves
    // while Seconds runs the world.
    switch (walk) {
        case Walk::DestroyOnDisable:
        case Walk::DestroyOnDestroy:
            world.Destroy(w);
            break;
        case Walk::Activation:
            w->SetActive(true);
            break;
        case Walk::PhysicsEvent:
        case Walk::UpdatePass:
            break;
    }
    Seconds(1.0f);
    ASSERT_TRUE(fired) << "the walk ran the change";
    // Checked for every pair before any particular outcome, since a sound tree is required whether
    // the change was done, deferred or refused.
    EXPECT_EQ(Faults(world), "");
    EXPECT_TRUE(lRef) << "the live root is never lost";

    const bool dying = DuringDestroy(walk);
    // Refused are the changes that would move something out of, or bring something into, a subtree
    // that is going away. Removing or destroying parts of it is no error, as they go anyway. With
    // two destroy walks and four such changes, 8 of the 40 pairs expect an error.
    const bool refused = dying && (change == Change::MoveChildOut || change == Change::MoveLiveIn ||
                                   change == Change::AddComponent || change == Change::CreateChild);
    // Works in both directions: a refusal must be logged, and a change that is allowed must log no
    // error. The first captured line is printed to help when this fails.
    EXPECT_EQ(log.Count(LogLevel::Error) > 0, refused) << (log.Lines().empty() ? "" : log.Lines()[0].text);
    EXPECT_EQ(static_cast<bool>(wRef), !dying && change != Change::DestroySelf);

    switch (change) {
        case Change::MoveChildOut:
            // While W is dying the move is refused and C goes with it. In the other walks C
            // survives under L.
            EXPECT_EQ(static_cast<bool>(cRef), !dying);
            if (!dying) {
                EXPECT_EQ(c->transform().GetParent(), &l->transform());
            }
            break;
        case Change::MoveLiveIn:
            if (dying) {
                EXPECT_EQ(l->transform().GetParent(), nullptr);
            } else {
                EXPECT_EQ(l->transform().GetParent(), &c->transform());
            }
            break;
        case Change::DestroyChild:
            // Gone in every walk, either through its own destroy or together with W.
            EXPECT_FALSE(cRef);
            break;
        case Change::DestroySelf:
            EXPECT_FALSE(cRef);
            break;
        case Change::AddComponent:
            EXPECT_EQ(added == nullptr, dying);
            if (!dying) {
                // The one made during setup and the one added from inside the walk.
                EXPECT_EQ(w->GetComponents<Plain>().size(), 2u);
            }
            break;
        case Change::RemoveComponent:
        case Change::DestroyImmediate:
            EXPECT_FALSE(plainRef);
            if (change == Change::DestroyImmediate) {
                // In a destroy walk the component is not yet marked as removed when the call
                // returns, though the handle checked above is null by the end of the run.
                EXPECT_EQ(plainGoneAtOnce, !dying) << "at once, unless it goes with its object";
            }
            break;
        case Change::CreateChild:
            EXPECT_EQ(created == nullptr, dying);
            if (!dying) {
                EXPECT_EQ(w->transform().Find("New"), &created->transform());
            }
            break;
    }
}

// Five walks times eight changes give 40 pairs. A new enumerator has to be added to these lists
// too, or it is not tested.
std::vector<Pair> AllPairs() {
    std::vector<Pair> out;
    for (Walk w : {Walk::DestroyOnDisable, Walk::DestroyOnDestroy, Walk::Activation, Walk::PhysicsEvent,
                   Walk::UpdatePass}) {
        for (Change c :
             {Change::MoveChildOut, Change::MoveLiveIn, Change::DestroyChild, Change::DestroySelf,
              Change::AddComponent, Change::RemoveComponent, Change::DestroyImmediate, Change::CreateChild}) {
            out.push_back({w, c});
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryWalkAndChange, StructuralChange, ::testing::ValuesIn(AllPairs()),
                         [](const ::testing::TestParamInfo<Pair>& info) {
                             // Gives names such as "Activation_MoveLiveIn", which must be unique
                             // within the suite. The first part is made a std::string because two
                             // character pointers cannot be added.
                             return std::string(Name(info.param.walk)) + "_" + Name(info.param.change);
                         });

// A deactivation that re-activates the object from its own OnDisable, and a destroy of the parent
// from a child's OnEnable: nested walks leave the flags where the last call put them.
TEST(SceneTreeSafety, NestedActivationWalksLeaveTheLastStateAndASoundTree) {
    World w;
    GameObject* parent = w.CreateGameObject("P");
    GameObject* child = w.CreateGameObject("C", &parent->transform());
    auto* actor = child->AddComponent<Actor>();
    actor->when = Walk::DestroyOnDisable;  // fires on the first OnDisable
    // Switches the parent on again while the outer SetActive(false) is still walking its children.
    // The inner call is the later one, so its state has to win.
    actor->act = [&] { parent->SetActive(true); };
    parent->SetActive(false);
    // Read before any tick: the flags have to agree as soon as the outer call returns, not only
    // after a frame.
    EXPECT_TRUE(parent->IsActiveSelf());
    EXPECT_TRUE(child->IsActiveInHierarchy());
    EXPECT_TRUE(actor->IsActiveAndEnabled());
    w.Tick(kStep);
    EXPECT_EQ(Faults(w), "");
}

}  // namespace
