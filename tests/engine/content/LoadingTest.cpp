// Building scenes, prefabs and assets from content, and what the built objects hold.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/platform/ScopedLogCapture.h"
#include "tests/engine/content/ContentTestTypes.h"

namespace content_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

bool SameRotation(const Quaternion& a, const Quaternion& b) {
    return std::abs(glm::dot(a, b)) > 0.9999f;
}

// A null parent and a path that leads nowhere both give null, so a result can be compared with
// null directly. Callers that dereference it at once rely on the content having that path.
GameObject* Child(GameObject* parent, std::string_view path) {
    Transform* t = parent ? parent->transform().Find(path) : nullptr;
    return t ? &t->gameObject() : nullptr;
}

/// Ticks frames until the operation is done (giving the loading thread time), for at most 5 s.
bool TickUntilDone(World& world, const AsyncOperation& op) {
    // The limit is real time on a clock that never jumps back. Game time runs apart from it: each
    // pass sleeps for at least 1 ms but ticks the world by 16 ms.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The flag is tested before each tick, so an operation that is already done costs no extra
    // frame.
    while (!op.isDone && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        world.Tick(0.016f);
    }
    // Reads the flag again instead of returning true, because the loop also ends on the deadline;
    // a timeout therefore comes back as false.
    return op.isDone;
}

// Gives each test its own registry, library and world, joined by the constructor. Members are
// destroyed in reverse order, so the world goes first and the registry last, after everything that
// was built with it.
class ContentLoading : public ::testing::Test {
protected:
    ContentLoading() {
        // The types are registered before the library is made with this registry and before a
        // scene is asked for, so content that names a test type finds it.
        RegisterTestTypes(registry);
        library = std::make_shared<Library>(DataDir(), registry);
        world.SetSceneProvider(library);
    }

    // Throws where a test would use ASSERT_NE, since the fatal gtest assertions only work in
    // functions returning void; the exception fails the calling test. The reference points into
    // the world, so it is good only while that player exists.
    Probe& LoadShowcasePlayer() {
        Scene* scene = world.LoadScene("showcase");
        if (!scene || !world.Find("Player")) throw std::runtime_error("the showcase scene did not load");
        return *world.Find("Player")->GetComponent<Probe>();
    }

    TypeRegistry registry;
    std::shared_ptr<Library> library;
    World world;
};

TEST_F(ContentLoading, SceneBuildsTheTreeWithPosesTagsAndActiveFlags) {
    ASSERT_NE(world.LoadScene("showcase"), nullptr);
    GameObject* player = world.Find("Player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetTag(), "Player");
    EXPECT_EQ(player->transform().GetLocalPosition(), Vector3(1, 2, 3));
    EXPECT_TRUE(SameRotation(player->transform().GetLocalRotation(), math::Euler({0, 90, 0})));
    EXPECT_EQ(player->transform().GetLocalScale(), Vector3(2));
    EXPECT_EQ(Child(player, "Center")->transform().GetLocalPosition(), Vector3(0, 0.5f, 0));

    // Buddy is switched off by its own flag. The Coin is asked about the hierarchy instead,
    // because there it is the parent that is inactive.
    EXPECT_FALSE(world.Find("World/Buddy")->IsActiveSelf());
    EXPECT_FALSE(world.Find("Templates/Coin")->IsActiveInHierarchy());

    // A prefab instance: the prefab's tree and tag, with the instance's name and position.
    GameObject* gate = world.Find("World/Gate");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->GetTag(), "Block");
    EXPECT_EQ(gate->transform().GetLocalPosition(), Vector3(0, 0, 40));
    EXPECT_NE(Child(gate, "Frame"), nullptr);
    EXPECT_EQ(gate->GetComponent<Door>()->TypeName(), "Door");
}

TEST_F(ContentLoading, FieldsHoldTheValuesOfEveryKind) {
    const Probe& p = LoadShowcasePlayer();
    EXPECT_EQ(p.count, 7);
    EXPECT_FLOAT_EQ(p.speed, 16.5f);
    EXPECT_TRUE(p.flag);
    EXPECT_EQ(p.label, "hero");
    EXPECT_EQ(p.lane, Lane::Right);
    EXPECT_EQ(p.offset, Vector3(0, 1.5f, -2));
    EXPECT_EQ(p.size, Vector2(3, 4));
    EXPECT_EQ(p.tint, Color(1, 0.5f, 0, 1));
    EXPECT_TRUE(SameRotation(p.turn, math::Euler({0, 180, 0})));
    EXPECT_EQ(p.cell, std::make_pair(4, -2));
    EXPECT_THAT(p.weights, ElementsAre(0.25f, 0.5f, 0.25f));
    EXPECT_THAT(p.costs, ElementsAre(Pair("gems", 2), Pair("gold", 10)));
    // ElementsAre checks order as well as content. The counts 3, 1, 2 are not sorted, so the pairs
    // have to keep this very sequence to pass.
    EXPECT_THAT(p.laneOrder, ElementsAre(Pair(Lane::Right, 3), Pair(Lane::Left, 1), Pair(Lane::Middle, 2)));
    // Four different channel values, so a swapped or dropped channel would show.
    EXPECT_EQ(world.Find("World/Buddy")->GetComponent<Probe>()->tint, Color(0.1f, 0.2f, 0.3f, 0.4f));
}

TEST_F(ContentLoading, ReferencesResolveToObjectsComponentsTemplatesAndAssets) {
    const Probe& p = LoadShowcasePlayer();
    const Probe* buddy = world.Find("World/Buddy")->GetComponent<Probe>();
    EXPECT_EQ(p.target.Get(), world.Find("Player/Center"));
    EXPECT_EQ(p.partner.Get(), buddy);
    EXPECT_EQ(buddy->partner.Get(), &p);  // a reference to an object listed earlier works too
    EXPECT_EQ(buddy->target.Get(), world.Find("World/Leader/Body/Eye"));  // a path into a prefab instance
    // References inside a prefab instance point inside that instance.
    const Probe* leader = world.Find("World/Leader")->GetComponent<Probe>();
    EXPECT_EQ(leader->target.Get(), world.Find("World/Leader/Body/Eye"));
    EXPECT_EQ(leader->partner.Get(), leader);
    // The spawn field leads to a prefab and carries the library's name for it, "unit", while an
    // instance of it is called "Unit". The coin field leads to a live object in the scene and
    // carries that object's name.
    EXPECT_EQ(p.spawn.GetName(), "unit");
    EXPECT_EQ(p.coin.GetName(), "Coin");
    ASSERT_TRUE(p.level);
    EXPECT_EQ(p.level.Name(), "first");
    EXPECT_EQ(p.level->title, "First Steps");
    // A fatal check, because the next lines index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(p.onHit.size(), 2u);
    EXPECT_EQ(p.onHit[0].Target(), world.Find("World/Gate"));
    EXPECT_EQ(p.onHit[1].Method(), "Hit");
}

TEST_F(ContentLoading, OverridesChangeTheInstanceOnlyAndReachBaseFields) {
    LoadShowcasePlayer();
    GameObject* gate = world.Find("World/Gate");
    // Asking for the base type also returns the Door, which derives from it. The order matters
    // below: index 0 must be the Door and index 1 the plain detector.
    std::vector<HitDetector*> detectors = gate->GetComponents<HitDetector>();
    ASSERT_EQ(detectors.size(), 2u);
    auto* door = dynamic_cast<Door*>(detectors[0]);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->side, Lane::Middle);           // overridden
    EXPECT_EQ(door->range, std::make_pair(1, 5));  // from the prefab
    EXPECT_FLOAT_EQ(door->radius, 2);              // base field from the prefab
    EXPECT_TRUE(door->IsEnabled());
    EXPECT_FALSE(detectors[1]->IsEnabled());  // "HitDetector" picks the exact type first
    Door* frame = Child(gate, "Frame")->GetComponent<Door>();
    EXPECT_FLOAT_EQ(frame->radius, 9);  // base field through a derived component
    EXPECT_EQ(frame->side, Lane::Right);

    // Instantiated after the scene has applied its overrides to the gate. Getting Left and an
    // enabled detector here, against Middle and a disabled one on the gate, shows that the
    // overrides were not written into the shared prefab.
    Prefab original = library->GetPrefab("blocks/door");
    GameObject* fresh = world.Instantiate(original);
    EXPECT_EQ(fresh->GetComponent<Door>()->side, Lane::Left);
    EXPECT_TRUE(fresh->GetComponents<HitDetector>()[1]->IsEnabled());
}

TEST_F(ContentLoading, AwakeSeesFieldsAndReferencesOfTheWholeTreeSet) {
    const Probe& p = LoadShowcasePlayer();
    EXPECT_FLOAT_EQ(p.speedAtAwake, 16.5f);
    EXPECT_EQ(p.targetNameAtAwake, "Center");
    EXPECT_EQ(p.partnerLabelAtAwake, "buddy");  // another object's fields were set before this Awake
    // Buddy is inactive, so its own Awake has not run, yet the player could already read its
    // label. Fields are therefore filled apart from Awake, for inactive objects too.
    EXPECT_FALSE(world.Find("World/Buddy")->GetComponent<Probe>()->HasAwoken());
}

TEST_F(ContentLoading, EachInstanceOfAPrefabHasItsOwnInternalReferences) {
    const Probe& player = LoadShowcasePlayer();
    // The same prefab reached in two ways, by name and through a reference stored in a component.
    // Both have to give independent copies.
    std::vector<std::pair<std::string, Prefab>> sources = {{"from the library", library->GetPrefab("unit")},
                                                           {"from a field", player.spawn}};
    for (const auto& [label, prefab] : sources) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(prefab);
        GameObject* a = world.Instantiate(prefab);
        GameObject* b = world.Instantiate(prefab);
        ASSERT_TRUE(a && b);
        EXPECT_NE(a, b);
        for (GameObject* copy : {a, b}) {
            EXPECT_EQ(copy->GetName(), "Unit");
            auto* probe = copy->GetComponent<Probe>();
            // Compared with the Eye of this very copy. A reference still pointing into the prefab
            // or into the other copy would fail for at least one of the two.
            EXPECT_EQ(probe->target.Get(), Child(copy, "Body/Eye"));
            EXPECT_EQ(probe->partner.Get(), probe);
            EXPECT_FLOAT_EQ(probe->speedAtAwake, 3);
        }
        // Changing one copy and reading the other shows that they share no field storage.
        a->GetComponent<Probe>()->label = "changed";
        EXPECT_EQ(b->GetComponent<Probe>()->label, "unit");
    }
}

TEST_F(ContentLoading, LiveTemplateCopiesPointInsideThemselvesAndAtTheSceneOutside) {
    const Probe& player = LoadShowcasePlayer();
    GameObject* coin = world.Find("Templates/Coin");
    const Probe* buddy = world.Find("World/Buddy")->GetComponent<Probe>();

    GameObject* fromObject = world.Instantiate(*coin);
    GameObject* fromField = world.Instantiate(player.coin);
    // Copying a copy tests the redirection twice: its target must move from the first copy's Shine
    // to its own.
    GameObject* copyOfCopy = world.Instantiate(*fromObject);
    for (GameObject* copy : {fromObject, fromField, copyOfCopy}) {
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, coin);
        EXPECT_EQ(copy->GetName(), "Coin");
        EXPECT_EQ(copy->transform().GetParent(), nullptr);
        auto* probe = copy->GetComponent<Probe>();
        EXPECT_EQ(probe->target.Get(), Child(copy, "Shine"));
        // Buddy lies outside the copied tree, so this reference stays as it was, while the one to
        // Shine is redirected.
        EXPECT_EQ(probe->partner.Get(), buddy);
        EXPECT_TRUE(probe->HasAwoken());  // active at the root, though the template's parent is not
    }
}

TEST_F(ContentLoading, AssetsAreParsedOnceAndShared) {
    auto level = library->GetAsset<Level>("first");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->title, "First Steps");
    EXPECT_EQ(level->blocks, 12);
    EXPECT_THAT(level->lanes, ElementsAre(Lane::Left, Lane::Right));
    // Compares the assets by identity, not by content: a second parse would give an equal level at
    // another address.
    EXPECT_EQ(library->GetAsset<Level>("first"), level);
    EXPECT_THAT(library->ListAssets("Level"), ElementsAre("first"));

    const Probe& player = LoadShowcasePlayer();
    // The library handed out this level before the scene was loaded, so the scene's reference has
    // to reuse it.
    EXPECT_EQ(player.level.Get(), level);
    GameObject* finish = world.Instantiate(level->finish);
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->GetName(), "Door");
}

TEST_F(ContentLoading, BoundActionsCallTheMethodOnEveryComponentThatHasIt) {
    const Probe& player = LoadShowcasePlayer();
    GameObject* gate = world.Find("World/Gate");
    std::vector<HitDetector*> detectors = gate->GetComponents<HitDetector>();
    auto* door = dynamic_cast<Door*>(detectors[0]);

    // Invoke returns how many components were called, so components without the method are left
    // out of the count.
    EXPECT_EQ(player.onHit[0].Invoke(), 1);  // Open: only the Door has it
    EXPECT_EQ(door->opened, 1);
    EXPECT_EQ(player.onHit[1].Invoke(), 2);  // Hit: the Door through its base, and the disabled detector
    EXPECT_EQ(door->hits, 1);
    EXPECT_EQ(detectors[1]->hits, 1);

    ScopedLogCapture capture;
    // Taken as a baseline, so the check below counts only what Jam adds.
    size_t faults = world.FaultCount();
    // The call counts as made although the method fails. The failure goes to the world's fault
    // count and the log and does not leave Invoke.
    EXPECT_EQ(BoundAction(gate, "Jam", registry).Invoke(), 1);
    EXPECT_EQ(world.FaultCount(), faults + 1);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "jammed"));

    world.Destroy(gate);
    world.Tick(0.016f);
    // The gate is gone once the tick has ended, so the action finds no target and calls nothing.
    // The door and detector pointers taken above must not be used from here on.
    EXPECT_EQ(player.onHit[0].Invoke(), 0);
}

TEST_F(ContentLoading, AsyncLoadCompletesOnALaterFrame) {
    auto op = world.LoadSceneAsync("showcase");
    // No frame has run since the request, so however fast the loading thread is, neither the flag
    // nor the objects may show yet.
    EXPECT_FALSE(op->isDone);
    EXPECT_EQ(world.Find("Player"), nullptr);
    ASSERT_TRUE(TickUntilDone(world, *op));
    EXPECT_EQ(op->error, "");
    ASSERT_NE(world.Find("Player"), nullptr);
    EXPECT_FLOAT_EQ(world.Find("Player")->GetComponent<Probe>()->speedAtAwake, 16.5f);

    ScopedLogCapture capture;
    auto missing = world.LoadSceneAsync("nowhere");
    // A failed load must also finish, with its reason in the error text, or code waiting on the
    // flag would wait forever.
    ASSERT_TRUE(TickUntilDone(world, *missing));
    EXPECT_THAT(missing->error, HasSubstr("data/scenes/nowhere.json: no such scene"));
    EXPECT_EQ(world.GetScene("nowhere"), nullptr);
}

TEST_F(ContentLoading, ModuleCodecsResolveValuesThroughTheWorld) {
    ASSERT_NE(world.LoadScene("painted"), nullptr);
    auto a = world.Find("A")->GetComponent<Painted>()->swatch;
    auto b = world.Find("B")->GetComponent<Painted>()->swatch;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);  // one per world and material
    EXPECT_EQ(a->color, Color(0.9f, 0.1f, 0.1f, 1));

    // A second world on the same library: the content is shared, but the swatch must not be, so it
    // cannot be cached by material alone.
    World other;
    other.SetSceneProvider(library);
    ASSERT_NE(other.LoadScene("painted"), nullptr);
    EXPECT_NE(other.Find("A")->GetComponent<Painted>()->swatch, a);
}

TEST(ContentLibrary, ThreadsLoadingTheSameSceneShareOneParse) {
    TypeRegistry registry;
    RegisterTestTypes(registry);
    Library library(DataDir(), registry);
    // Sized before the threads start, so each thread writes to its own element and the vector
    // never reallocates under them.
    std::vector<std::shared_ptr<const PrefabSource>> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because all threads are joined before those locals go
        // away.
        threads.emplace_back([&, i] {
            std::string error;
            results[i] = library.LoadScene("showcase", error);
        });
    }
    for (auto& t : threads) t.join();
    ASSERT_NE(results[0], nullptr);
    for (const auto& r : results) EXPECT_EQ(r, results[0]);
}

}  // namespace
}  // namespace content_test
