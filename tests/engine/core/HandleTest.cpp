// Handles belong to their world: each world keeps its own table, an id names its world, and a
// handle into a world that is gone reads as null even when a new world takes its place.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/World.h"

using namespace engine;

namespace {

class Plain : public Component {};

TEST(Handles, TwoWorldsNeverAliasAndAGoneWorldsHandlesReadAsNull) {
    auto a = std::make_unique<World>();
    World b;
    GameObject* inA = a->CreateGameObject("A");
    GameObject* inB = b.CreateGameObject("B");
    // Each world's table starts at the same first slot: only the world in the id tells them apart.
    EXPECT_EQ(inA->GetId().index, inB->GetId().index);
    EXPECT_EQ(inA->GetId().generation, inB->GetId().generation);
    EXPECT_NE(inA->GetId().world, inB->GetId().world);
    Ref<GameObject> refA(inA), refB(inB);
    EXPECT_EQ(refA.Get(), inA);
    EXPECT_EQ(refB.Get(), inB);
    Ref<Component> componentA(inA->AddComponent<Plain>());

    a.reset();
    EXPECT_FALSE(refA) << "the world is gone, and its objects with it";
    EXPECT_FALSE(componentA);
    EXPECT_EQ(refB.Get(), inB);

    // A new world takes the old one's place in the list of worlds; the old handles stay null.
    World c;
    GameObject* inC = c.CreateGameObject("C");
    EXPECT_EQ(inC->GetId().index, refA.GetId().index);
    EXPECT_EQ(inC->GetId().generation, refA.GetId().generation);
    EXPECT_FALSE(refA);
    EXPECT_EQ(Ref<GameObject>(inC).Get(), inC);
}

TEST(Handles, AComponentMadeOutsideAWorldGetsItsHandleWhenAttached) {
    World w;
    GameObject* o = w.CreateGameObject("O");
    auto made = std::make_unique<Plain>();
    Plain* raw = made.get();
    EXPECT_FALSE(Ref<Plain>(raw).IsSet()) << "made outside any world: no table to hold it yet";
    o->AttachComponent(std::move(made));
    Ref<Plain> ref(raw);
    EXPECT_EQ(ref.Get(), raw);
    EXPECT_EQ(ref.GetId().world, o->GetId().world);
    w.DestroyImmediate(raw);
    w.Tick(0.02f);
    EXPECT_FALSE(ref);
}

}  // namespace
