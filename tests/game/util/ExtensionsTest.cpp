/*
 * Checks small static helpers: random picks and weighted draws from lists, changed copies of lists
 * and vectors, child removal, text updates and a delayed action run as a coroutine. The random
 * tests seed their generator with a constant and compare counts with a tolerance. The object tests
 * each build a World and move it on with Tick in frames of 0.02 s, because destruction and waiting
 * are checked across frames. The delay tests share a fixture whose host component starts the
 * routines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "engine/core/World.h"
#include "engine/ui/Graphics.h"
#include "game/util/Extensions.h"

namespace {

using Misc::Extensions;
using Misc::ListNotEnoughError;

TEST(GetRandomElemsTest, PicksDistinctElementsAndRaisesWhenTheListIsShort) {
    engine::Random random(3);
    const std::vector<int> list = {10, 20, 30};
    struct Case {
        std::vector<int> input;
        int num;
        bool throws;
    };
    // The limits of the request: 4 of 3 and 1 of 0 must throw, while 3 of 3 takes the whole list
    // and 0 of 0 is a valid request with an empty result.
    const Case cases[] = {{list, 4, true},  {list, 3, false}, {list, 1, false},
                          {list, 0, false}, {{}, 0, false},   {{}, 1, true}};
    for (const Case& k : cases) {
        const std::vector<int> copy = k.input;
        if (k.throws) {
            try {
                Extensions::GetRandomElems(k.input, k.num, random);
                // Reached only when no exception came, so a missing throw fails the test instead
                // of passing silently.
                ADD_FAILURE() << "no error for " << k.num << " of " << k.input.size();
            } catch (const ListNotEnoughError& e) {
                EXPECT_STREQ(e.what(), "List member is not enough");
            }
        } else {
            std::vector<int> picked = Extensions::GetRandomElems(k.input, k.num, random);
            EXPECT_EQ(picked.size(), static_cast<size_t>(k.num));
            // Sorting puts equal values side by side, which is what adjacent_find needs. The input
            // values differ from each other, so a repeat here would mean one element was picked
            // twice.
            std::sort(picked.begin(), picked.end());
            EXPECT_EQ(std::adjacent_find(picked.begin(), picked.end()), picked.end()) << "distinct";
            for (int v : picked) EXPECT_NE(std::find(k.input.begin(), k.input.end(), v), k.input.end());
        }
        EXPECT_EQ(k.input, copy) << "the input keeps its order";
    }
    EXPECT_THROW(Extensions::GetRandomOne(std::vector<int>{}, random), ListNotEnoughError);
}

TEST(GetRandomElemsTest, EveryOrderOfThreeComesUpAboutEquallyOften) {
    engine::Random random(11);
    std::map<std::vector<int>, int> seen;
    const int draws = 6000;
    // The shuffled list itself is the map key, so each distinct order gets its own counter. Three
    // elements have 3! = 6 orders, hence the six entries expected below.
    for (int i = 0; i < draws; ++i) seen[Extensions::DisOrderedList(std::vector<int>{1, 2, 3}, random)]++;
    ASSERT_EQ(seen.size(), 6u);
    // Each order is expected 6000 / 6 = 1000 times. The standard deviation is about 29, so 120
    // allows roughly four of them, yet a clearly biased shuffle falls outside.
    for (const auto& [order, n] : seen) EXPECT_NEAR(n, draws / 6, 120) << order[0] << order[1] << order[2];
}

TEST(RandomIndexByWeightTest, DrawsInProportionAndNeverAZeroWeight) {
    engine::Random random(5);
    struct Case {
        std::vector<int> weights;
        std::vector<double> shares;  // expected share of each index; empty: always -1
    };
    const Case cases[] = {
        {{0, 5, 0}, {0, 1, 0}}, {{}, {}}, {{0, 0}, {}}, {{1, 1}, {0.5, 0.5}}, {{3, 1}, {0.75, 0.25}}};
    const int draws = 8000;
    for (const Case& k : cases) {
        std::vector<int> counts(k.weights.size(), 0);
        for (int i = 0; i < draws; ++i) {
            const int index = Extensions::RandomIndexByWeight(k.weights, random);
            // An empty shares list marks weights with nothing to draw, either no entries or only
            // zeros. Such input must give -1 on each draw, and the share loop below then has
            // nothing to compare.
            if (k.shares.empty()) {
                ASSERT_EQ(index, -1);
            } else {
                ASSERT_GE(index, 0);
                ++counts[static_cast<size_t>(index)];
            }
        }
        // Weights {3, 1} give shares 0.75 and 0.25, so about 6000 and 2000 of the 8000 draws, each
        // within 200.
        for (size_t i = 0; i < k.shares.size(); ++i)
            EXPECT_NEAR(counts[i], k.shares[i] * draws, 200) << "index " << i;
    }
}

TEST(ListHelpersTest, ExtendedListAppendsInOrderAndReplaceSetsOneComponent) {
    const std::vector<std::string> list = {"a", "b"};
    EXPECT_EQ(Extensions::GetExtendedList(list, std::string("c"), std::string("d")),
              (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
    const engine::Vector3 v(1, 2, 3);
    EXPECT_EQ(Extensions::ReplaceX(v, 9), engine::Vector3(9, 2, 3));
    EXPECT_EQ(Extensions::ReplaceY(v, 9), engine::Vector3(1, 9, 3));
    EXPECT_EQ(Extensions::ReplaceZ(v, 9), engine::Vector3(1, 2, 9));
}

TEST(ChildrenTest, ClearChildrenDestroysEveryDirectChildPresentAtTheCall) {
    engine::World world;
    engine::GameObject* node = world.CreateGameObject("Blocks");
    std::vector<engine::Ref<engine::GameObject>> children;
    for (int i = 0; i < 4; ++i) {
        engine::GameObject* c = world.CreateGameObject("Block " + std::to_string(i), &node->transform());
        // A grandchild under each block. GetChildren must still list 4 objects and not 8, which
        // shows that it stays at the direct children.
        world.CreateGameObject("Door", &c->transform());
        children.emplace_back(c);
    }
    const auto listed = Extensions::GetChildren(node->transform());
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(&listed[2]->gameObject(), children[2].Get()) << "child order";

    Extensions::ClearChildren(node->transform());
    // The references are tested after a frame has passed, and each must then read as false because
    // its object is gone.
    world.Tick(0.02f);
    for (const auto& c : children) EXPECT_FALSE(c);
    EXPECT_EQ(node->transform().GetChildCount(), 0);
}

TEST(TextLazyUpdateTest, WritesOnlyWhenTheTextDiffers) {
    engine::World world;
    auto* label = world.CreateGameObject("Label")->AddComponent<engine::ui::Text>();
    label->SetText("a label longer than any short-string buffer");
    // The text is too long for a short-string buffer, so its characters sit in a heap block. The
    // address of that block serves to detect a replaced string.
    const char* storage = label->GetText().data();
    Extensions::TextLazyUpdate(*label, "a label longer than any short-string buffer");
    EXPECT_EQ(label->GetText().data(), storage) << "equal text is left untouched";
    Extensions::TextLazyUpdate(*label, "12");
    EXPECT_EQ(label->GetText(), "12");
}

class ExecuteDelayTest : public ::testing::Test {
protected:
    struct Host : engine::Behaviour {};
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) world.Tick(0.02f);
    }
    engine::World world;
    // Declared after world on purpose: members are initialised in declaration order, and this
    // initialiser already creates an object in that world.
    Host* host = world.CreateGameObject("Host")->AddComponent<Host>();
};

TEST_F(ExecuteDelayTest, RunsTheActionAfterTheDelayOfScaledTimeOnly) {
    int calls = 0;
    host->StartCoroutine(Extensions::ExecuteDelay([&] { ++calls; }, 1.0f));
    // 45 frames make 0.9 s of the 1.0 s delay. The 200 frames at time scale 0 add nothing, 4 more
    // reach 0.98 s, and the last 2 reach 1.02 s, where the action runs once.
    Step(45);
    world.GetTime().timeScale = 0;
    Step(200);
    EXPECT_EQ(calls, 0) << "the tutorial pause stops the wait";
    world.GetTime().timeScale = 1;
    Step(4);
    EXPECT_EQ(calls, 0);
    Step(2);
    EXPECT_EQ(calls, 1);
    Step(100);
    EXPECT_EQ(calls, 1);
}

TEST_F(ExecuteDelayTest, EmptyActionJustEndsAndEachRoutineIsItsOwnTimer) {
    int calls = 0;
    host->StartCoroutine(Extensions::ExecuteDelay({}, 0.1f));
    host->StartCoroutine(Extensions::ExecuteDelay([&] { ++calls; }, 0.1f));
    host->StartCoroutine(Extensions::ExecuteDelay([&] { ++calls; }, 0.3f));
    // 8 frames are 0.16 s, past both 0.1 s timers but short of the 0.3 s one. The next 10 frames
    // bring it to 0.36 s, and no routine may be left running.
    Step(8);
    EXPECT_EQ(calls, 1);
    Step(10);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(world.RunningRoutineCount(), 0u);
}

TEST_F(ExecuteDelayTest, DiesWithTheObjectThatStartedIt) {
    int calls = 0;
    host->StartCoroutine(Extensions::ExecuteDelay([&] { ++calls; }, 0.1f));
    // Destroyed before the first frame, so the wait is still open. The 20 frames that follow cover
    // 0.4 s, four times the delay.
    world.Destroy(&host->gameObject());
    Step(20);
    EXPECT_EQ(calls, 0);
}

}  // namespace
