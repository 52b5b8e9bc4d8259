/*
 * Checks the destroy effects spawned by a hub and the rule that one hub is published at a time.
 * Each effect is built from a prefab, lands as a child of the shared container and is inspected
 * there as the container's newest child. The templates start inactive and carry two particle
 * systems, so the tests can tell whether the hub activates the copy and tints the child as well as
 * the root.
 */
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/fx/ParticleSystem.h"
#include "game/opponents/ResourcesHub.h"

namespace {

using engine::Color;
using engine::Vector3;

/// An effect template like the shipped ones: inactive, a particle system on the root and on its
/// first child.
engine::Prefab Burst(const char* name) {
    // The lambda captures the name pointer, not a copy of the text, so the argument must outlive
    // the prefab; string literals do.
    return engine::Prefab::FromFunction(
        name, [name](engine::World& w, engine::Scene& s, engine::Transform* parent) {
            engine::GameObject* root = w.CreateGameObject(name, parent, &s);
            // With an inactive template, the active check in the burst test can pass only if
            // something switches the spawned effect on.
            root->SetActive(false);
            root->AddComponent<engine::ParticleSystem>();
            w.CreateGameObject("Sparks", &root->transform(), &s)->AddComponent<engine::ParticleSystem>();
            return root;
        });
}

class ResourcesHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        container = world.CreateGameObject("Resources");
        hub = world.CreateGameObject("Resources Hub")->AddComponent<ResourcesHub>();
        hub->resourceContainer = container;
        hub->playerDestroyVFX = Burst("Player Burst");
        hub->enemyDestroyVFX = Burst("Enemy Burst");
        hub->bossDestroyVFX = Burst("Boss Burst");
    }
    // Needs at least one effect in the container: with none, the child index would be -1. It
    // relies on new effects being appended after the older ones.
    engine::GameObject* Last() {
        return &container->transform().GetChild(container->transform().GetChildCount() - 1)->gameObject();
    }
    static Color RootColor(engine::GameObject* effect) {
        return effect->GetComponent<engine::ParticleSystem>()->main.startColor;
    }
    // Read separately from the root because a tint applied to the root system alone would leave
    // the sparks in their old colour.
    static Color ChildColor(engine::GameObject* effect) {
        return effect->transform()
            .GetChild(0)
            ->gameObject()
            .GetComponent<engine::ParticleSystem>()
            ->main.startColor;
    }

    engine::World world;
    engine::GameObject* container = nullptr;
    ResourcesHub* hub = nullptr;
};

TEST_F(ResourcesHubTest, BurstsAppearUnderTheContainerAtTheirOffsetsActiveAndTinted) {
    const Color red(1, 0, 0, 1);
    struct Case {
        const char* what;
        Vector3 at;
        Vector3 burst;
        bool tinted;
    };
    // The player burst sits 1.4 below the given point (0.5 becomes -0.9) and the enemy burst 0.4
    // below (0.5 becomes 0.1). The boss burst ignores the given height: both 6 and -3 end at 1.15,
    // while x and z are kept.
    const Case cases[] = {
        {"player", {1, 0.5f, 9}, {1, -0.9f, 9}, false},
        {"enemy", {1, 0.5f, 9}, {1, 0.1f, 9}, true},
        {"boss", {-2, 6.0f, 30}, {-2, 1.15f, 30}, true},
        {"boss", {-2, -3.0f, 30}, {-2, 1.15f, 30}, true},
    };
    for (const Case& k : cases) {
        const std::string what = k.what;
        if (what == "player") hub->SpawnPlayerDestroyVFX(k.at);
        if (what == "enemy") hub->SpawnEnemyDestroyVFX(k.at, red);
        if (what == "boss") hub->SpawnBossDestroyVFX(k.at, red);
        engine::GameObject* effect = Last();
        EXPECT_TRUE(effect->IsActiveSelf()) << what;
        const Vector3 p = effect->transform().GetPosition();
        EXPECT_NEAR(glm::distance(p, k.burst), 0.0f, 1e-5f) << what << " at y " << k.at.y;
        // The player call takes no colour, so its burst has to keep the white start colour of the
        // template.
        EXPECT_EQ(RootColor(effect), k.tinted ? red : Color::White()) << what;
        EXPECT_EQ(ChildColor(effect), k.tinted ? red : Color::White()) << what;
    }
    // One child per case: earlier effects are still there, so Last() really looked at a new one
    // each time.
    EXPECT_EQ(container->transform().GetChildCount(), 4);
}

TEST_F(ResourcesHubTest, EnemyWithoutMaterialBurstsBlack) {
    hub->SpawnEnemyDestroyVFX({0, 0, 0}, Color::Black());
    EXPECT_EQ(RootColor(Last()), Color::Black());
    EXPECT_EQ(ChildColor(Last()), Color::Black());
}

// The newcomer removes just its component; its game object stays, which is why it can still be
// queried afterwards.
TEST_F(ResourcesHubTest, ASecondHubRemovesItselfAndTheFirstStaysPublished) {
    EXPECT_EQ(ResourcesHub::Instance.Get(), hub);
    engine::GameObject* other = world.CreateGameObject("Second Hub");
    other->AddComponent<ResourcesHub>();
    EXPECT_EQ(ResourcesHub::Instance.Get(), hub);
    EXPECT_EQ(other->GetComponent<ResourcesHub>(), nullptr);
}

}  // namespace
