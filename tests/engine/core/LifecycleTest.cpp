/*
 * Drives a World frame by frame and checks when behaviours get their callbacks and when destroyed
 * things disappear. Most tests attach Recorders that write entries such as "A.Awake" into a shared
 * Journal, run Tick, and then compare the order or number of entries. Activation acts inside the
 * call that causes it, while Start, the updates and ordinary destruction wait for Tick. Where a
 * Journal is used, it is declared before the World so that it is destroyed after it. Objects that
 * may vanish during a tick are watched through Ref handles or looked up again, since raw pointers
 * to them go stale.
 */
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/ScopedLogCapture.h"
#include "tests/support/Recorder.h"

using namespace engine;
using testing_support::Journal;
using testing_support::Recorder;

namespace {

// On an active object outside a batch, Awake and OnEnable have already been journaled when this
// returns. Inside a batch, or on an inactive object, nothing is written yet.
Recorder* AddRecorder(GameObject* o, Journal& j, std::string label) {
    return o->AddComponent<Recorder>(&j, std::move(label));
}

// Builds objects inside an activation batch, as a scene load does, and fills each recorder's
// fields before its Awake (the journal is attached through a prefab-like builder).
struct LoadedPair {
    GameObject* a;
    GameObject* b;
};

LoadedPair LoadTwo(World& w, Journal& j) {
    LoadedPair p{};
    // Has to be declared before the objects are made. It closes when the function returns, so both
    // Awakes run at that point, with both recorders in place.
    World::ActivationBatch batch(w);
    p.a = w.CreateGameObject("A");
    p.b = w.CreateGameObject("B");
    AddRecorder(p.a, j, "A");
    AddRecorder(p.b, j, "B");
    return p;
}

}  // namespace

TEST(Lifecycle, AllAwakesOfALoadRunBeforeAnyStartAndStartBeforeTheFirstUpdate) {
    Journal j;  // outlives the world, whose teardown still reports OnDisable/OnDestroy
    World w;
    LoadTwo(w, j);
    ASSERT_EQ(j.entries.size(), 4u) << "Awake and OnEnable of both run when the batch closes";
    // This line and the next compare across the two objects: neither OnEnable may run before the
    // other object's Awake. Waking and enabling A completely before turning to B would fail the
    // second one.
    EXPECT_LT(j.IndexOf("A.Awake"), j.IndexOf("B.OnEnable"));
    EXPECT_LT(j.IndexOf("B.Awake"), j.IndexOf("A.OnEnable"));
    // One tick of 0.02 s is enough for a fixed step, since A.FixedUpdate is expected between
    // A.Start and A.Update.
    w.Tick(0.02f);
    EXPECT_LT(j.IndexOf("B.Awake"), j.IndexOf("A.Start"));
    EXPECT_LT(j.IndexOf("A.Start"), j.IndexOf("A.FixedUpdate"));
    EXPECT_LT(j.IndexOf("A.FixedUpdate"), j.IndexOf("A.Update"));
    EXPECT_LT(j.IndexOf("B.Start"), j.IndexOf("A.Update")) << "all pending Starts run before Updates";
    EXPECT_LT(j.IndexOf("A.Update"), j.IndexOf("A.LateUpdate"));
    // A second frame separates what happens once from what repeats: Start stays at one entry and
    // Update goes to two.
    w.Tick(0.02f);
    EXPECT_EQ(j.Count("A.Start"), 1u);
    EXPECT_EQ(j.Count("A.Update"), 2u);
}

TEST(Lifecycle, AddComponentOnAnActiveObjectAwakesAtOnce) {
    Journal j;  // outlives the world, whose teardown still reports OnDisable/OnDestroy
    World w;
    GameObject* o = w.CreateGameObject("O");
    AddRecorder(o, j, "O");
    // Compared with no tick in between, so both callbacks ran inside AddComponent. Start is
    // missing because it waits for a frame.
    EXPECT_EQ(j.entries, (std::vector<std::string>{"O.Awake", "O.OnEnable"}));
}

TEST(Lifecycle, InactiveObjectsWakeWhenActivatedAndDisableWhenDeactivated) {
    Journal j;  // outlives the world, whose teardown still reports OnDisable/OnDestroy
    World w;
    GameObject* parent = w.CreateGameObject("P");
    // Switched off before the child exists, so the child is inactive from the beginning although
    // its own flag was never touched.
    parent->SetActive(false);
    GameObject* child = w.CreateGameObject("C", &parent->transform());
    AddRecorder(child, j, "C");
    EXPECT_TRUE(j.entries.empty());
    EXPECT_FALSE(child->IsActiveInHierarchy());
    w.Tick(0.02f);
    EXPECT_TRUE(j.entries.empty()) << "an inactive behaviour neither starts nor updates";

    parent->SetActive(true);
    // Awake was put off until this first activation and runs inside SetActive, before any tick.
    EXPECT_EQ(j.entries, (std::vector<std::string>{"C.Awake", "C.OnEnable"}));
    w.Tick(0.02f);
    EXPECT_EQ(j.Count("C.Start"), 1u);
    parent->SetActive(false);
    EXPECT_EQ(j.entries.back(), "C.OnDisable");
    parent->SetActive(true);
    EXPECT_EQ(j.entries.back(), "C.OnEnable");
    // The second activation brought only OnEnable; Awake happens once in a behaviour's life,
    // however often it is switched off and on.
    EXPECT_EQ(j.Count("C.Awake"), 1u);
}

TEST(Lifecycle, DestroyTakesEffectAtTheEndOfTheFrame) {
    Journal j;  // outlives the world, whose teardown still reports OnDisable/OnDestroy
    World w;
    GameObject* parent = w.CreateGameObject("Parent");
    GameObject* child = w.CreateGameObject("Child", &parent->transform());
    AddRecorder(child, j, "Child");
    Ref<GameObject> handle(child);

    // Asks for the destroy and looks at the tree within the same Update, which is the only moment
    // when the delay can be seen.
    struct Destroyer : Behaviour {
        GameObject* target = nullptr;
        bool sawChildAfterDestroy = false;
        void Update() override {
            if (!target) return;
            GetWorld().Destroy(target);
            // The count is tested first, so GetChild(0) is not reached when there are no children.
            sawChildAfterDestroy = transform().GetChildCount() == 1 && transform().GetChild(0) == &target->transform();
            // Cleared so that a later Update does not touch an object that has been freed by then.
            target = nullptr;
        }
    };
    auto* d = parent->AddComponent<Destroyer>();
    d->target = child;
    w.Tick(0.02f);
    EXPECT_TRUE(d->sawChildAfterDestroy) << "still among its parent's children until the frame ends";
    EXPECT_FALSE(handle) << "a handle reads null once the frame has ended";
    EXPECT_EQ(parent->transform().GetChildCount(), 0);
    EXPECT_EQ(j.Count("Child.OnDisable"), 1u);
    EXPECT_EQ(j.Count("Child.OnDestroy"), 1u);
}

TEST(Lifecycle, DestroyWithDelayUsesScaledTime) {
    World w;
    Ref<GameObject> o(w.CreateGameObject("O"));
    w.Destroy(o.Get(), 0.1f);
    // Four ticks of 0.02 s make 0.08 s, short of the 0.1 s delay. The ten paused ticks add
    // nothing, and the one tick after them reaches 0.10 s, which destroys the object.
    for (int i = 0; i < 4; ++i) w.Tick(0.02f);
    EXPECT_TRUE(o);
    w.GetTime().timeScale = 0;
    for (int i = 0; i < 10; ++i) w.Tick(0.02f);
    EXPECT_TRUE(o) << "paused game time does not run the delay";
    w.GetTime().timeScale = 1;
    w.Tick(0.02f);
    EXPECT_FALSE(o);
}

TEST(Lifecycle, DestroyingAParentDestroysItsSubtree) {
    World w;
    GameObject* p = w.CreateGameObject("P");
    Ref<GameObject> c(w.CreateGameObject("C", &p->transform()));
    // Two levels below the destroyed object, so the destroy has to reach the whole subtree and not
    // only direct children.
    Ref<GameObject> g(w.CreateGameObject("G", &c->transform()));
    w.Destroy(p);
    w.Tick(0.02f);
    EXPECT_FALSE(c);
    EXPECT_FALSE(g);
}

TEST(Lifecycle, AnExceptionInOneBehaviourDoesNotStopTheOthers) {
    Journal j;  // outlives the world, whose teardown still reports OnDisable/OnDestroy
    World w;
    // Created before Good, so in each frame the exception comes before Good's turn, and Good still
    // has to run.
    auto* bad = AddRecorder(w.CreateGameObject("Bad"), j, "Bad");
    bad->throwInUpdate = true;
    AddRecorder(w.CreateGameObject("Good"), j, "Good");
    ScopedLogCapture capture;
    w.Tick(0.02f);
    w.Tick(0.02f);
    EXPECT_EQ(j.Count("Good.Update"), 2u);
    // Bad also gets its LateUpdate in both frames: an exception ends only the callback that threw
    // it, and the behaviour stays in use. It throws again in the second frame, hence two faults.
    EXPECT_EQ(j.Count("Bad.LateUpdate"), 2u);
    EXPECT_EQ(w.FaultCount(), 2u);
    EXPECT_TRUE(capture.Contains("'Bad'")) << "the log names the object";
    EXPECT_TRUE(capture.Contains("boom"));
}

TEST(Lifecycle, FindObjectOfTypeSkipsInactiveUnlessAsked) {
    Journal j;
    World w;
    GameObject* o = w.CreateGameObject("O");
    AddRecorder(o, j, "O");
    o->SetActive(false);
    EXPECT_EQ(w.FindObjectOfType<Recorder>(), nullptr);
    EXPECT_NE(w.FindObjectOfType<Recorder>(true), nullptr);
    o->SetActive(true);
    EXPECT_NE(w.FindObjectOfType<Recorder>(), nullptr);
}

TEST(Lifecycle, RemovedComponentIsGoneAtTheEndOfTheFrameAndDestroyImmediateAtOnce) {
    Journal j;  // outlives the world, whose teardown still reports OnDisable/OnDestroy
    World w;
    GameObject* o = w.CreateGameObject("O");
    auto* r = AddRecorder(o, j, "O");
    o->RemoveComponent(r);
    // RemoveComponent only asks for the removal, so the lookup still finds the component until the
    // tick ends. DestroyImmediate below takes effect before it returns.
    EXPECT_EQ(o->GetComponent<Recorder>(), r);
    w.Tick(0.02f);
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(j.Count("O.OnDestroy"), 1u);

    auto* r2 = AddRecorder(o, j, "O2");
    w.DestroyImmediate(r2);
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(j.Count("O2.OnDestroy"), 1u);
}

TEST(Lifecycle, FrameHooksKeepCreationOrderAsBehavioursWithoutThemComeAndGo) {
    // Behaviours with no frame hooks of their own drop out of the frame's passes; the ones left
    // still run in creation order, through the passes' lists being compacted, a behaviour
    // destroying itself at once inside its Update, and one destroying a later one mid-pass.
    struct Quiet : Behaviour {};
    struct SelfDestroyer : Behaviour {
        Journal* j = nullptr;
        void Update() override {
            // Written before the destroy, because no member may be touched once the behaviour has
            // destroyed itself.
            j->Add("Self", "Update");
            GetWorld().DestroyImmediate(this);
        }
    };
    struct Killer : Behaviour {
        Journal* j = nullptr;
        Component* victim = nullptr;
        void Update() override {
            j->Add("Killer", "Update");
            if (victim) GetWorld().DestroyImmediate(victim);
            // Cleared after the first pass, so later frames do not destroy a component that no
            // longer exists.
            victim = nullptr;
        }
    };
    Journal j;
    World w;
    std::vector<GameObject*> quiet;
    Recorder* r95 = nullptr;
    Killer* killer = nullptr;
    for (int i = 0; i < 120; ++i) {
        GameObject* o = w.CreateGameObject("O");
        // Picks 5, 35, 65 and 95. With the self-destroyer at 50 and the killer at 60, that leaves
        // 114 of the 120 objects holding only a Quiet.
        if (i % 30 == 5) {
            Recorder* r = AddRecorder(o, j, std::string("R").append(std::to_string(i)));
            if (i == 95) r95 = r;
        } else if (i == 50) {
            o->AddComponent<SelfDestroyer>()->j = &j;
        } else if (i == 60) {
            killer = o->AddComponent<Killer>();
            killer->j = &j;
        } else {
            o->AddComponent<Quiet>();
            quiet.push_back(o);
        }
    }
    killer->victim = r95;  // a recorder after the killer: it is gone before its turn
    // Returns the Update entries written since the last call and empties the journal, so calling
    // it without using the result discards a frame. The dot in the seven-character ending matters:
    // "R5.LateUpdate" and "R5.FixedUpdate" end in "Update" too, but not in ".Update".
    auto updates = [&] {
        std::vector<std::string> order;
        for (const std::string& e : j.entries) {
            if (e.size() > 7 && e.compare(e.size() - 7, 7, ".Update") == 0) order.push_back(e);
        }
        j.entries.clear();
        return order;
    };
    w.Tick(0.02f);
    // R95 is missing because the killer at 60 destroyed it earlier in the same pass. R65, between
    // the two, still gets its turn.
    EXPECT_EQ(updates(), (std::vector<std::string>{"R5.Update", "R35.Update", "Self.Update", "Killer.Update",
                                                   "R65.Update"}));
    for (GameObject* o : quiet) w.Destroy(o);
    w.Tick(0.02f);  // the lists lose most of their entries and are compacted at the frame's end
    updates();
    // Several frames in a row, to show that the order is stable after the compaction and that
    // Self, gone since the first frame, does not return.
    for (int f = 0; f < 3; ++f) {
        w.Tick(0.02f);
        EXPECT_EQ(updates(), (std::vector<std::string>{"R5.Update", "R35.Update", "Killer.Update", "R65.Update"}));
    }
    // After the compaction a destroy still takes out the right one.
    w.Destroy(&killer->gameObject());
    // Created while the killer's destroy is still pending. It must end up behind the older
    // recorders and not take over the freed place.
    GameObject* late = w.CreateGameObject("Late");
    AddRecorder(late, j, "Late");
    w.Tick(0.02f);
    // Drops the frame in which the killer goes away, so the comparison below covers only a frame
    // that starts with the new set.
    updates();
    w.Tick(0.02f);
    EXPECT_EQ(updates(), (std::vector<std::string>{"R5.Update", "R35.Update", "R65.Update", "Late.Update"}));
}
