// The shipped run scene, headless: the crowd stands with its start cells, a touch starts it along
// +z, a drag steers it between the borders, vertical swipes stack and flatten it, and the run start
// is reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/anim/VertexAnimationPlayer.h"
#include "engine/content/Library.h"
#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/MemoryPreferenceStore.h"
#include "engine/platform/WallClock.h"
#include "game/GameTypes.h"
#include "game/analytics/TrackingProxy.h"
#include "game/crowd/Crowd.h"
#include "game/crowd/CrowdShape.h"
#include "game/opponents/ResourcesHub.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"
#include "sdk/attribution/EventLogAttribution.h"

namespace {

constexpr float kRunDt = 0.02f;

class CrowdRunTest : public ::testing::Test {
protected:
    CrowdRunTest() {
        engine::RegisterEngineTypes(registry);
        RegisterGameTypes(registry);
        library = std::make_shared<engine::content::Library>(CELLSTORM_CONTENT_DIR, registry);
    }
    void SetUp() override {
        GameData::ResetForTests();
        GameManager::IsGameOver = false;
        Tracking::TrackingProxy::SetSdk(&sdk);
        engine::WorldConfig config;
        config.seed = 11;
        auto store = std::make_unique<engine::MemoryPreferenceStore>();
        store->SetInt("StartCells", 6);  // cells claimed on the island wait for this run
        config.store = std::move(store);
        auto clock =
            std::make_unique<engine::ManualWallClock>(engine::DateTime::FromCivil(2025, 6, 1, 18, 30, 0));
        m_clock = clock.get();
        config.clock = std::move(clock);
        world = std::make_unique<engine::World>(std::move(config));
        engine::ConnectWorldToContent(*world, *library);
        std::string error;
        ASSERT_NE(world->LoadScene("run", &error), nullptr) << error;
        crowd = Core::Crowd::Instance.Get();
        ASSERT_NE(crowd, nullptr);
    }
    void TearDown() override {
        world.reset();
        Tracking::TrackingProxy::SetSdk(nullptr);
        GameData::ResetForTests();
    }

    void Tick(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            m_clock->Advance(kRunDt);
            world->Tick(kRunDt);
        }
    }
    engine::Vector3 Center() const { return crowd->playerCenter->transform().GetPosition(); }
    int MembersAbove(float y) const {
        int n = 0;
        for (const auto& m : crowd->members) n += m->transform().GetPosition().y > y ? 1 : 0;
        return n;
    }
    /// Values of the "Level Start" events sent so far.
    std::vector<std::string> LevelStartValues() const {
        std::vector<std::string> out;
        for (const auto& e : sdk.Events()) {
            if (e.name == "Level Start") out.push_back(e.parameters.at("Level Start"));
        }
        return out;
    }
    float RightmostMember() const {
        float x = -1e9f;
        for (const auto& m : crowd->members) x = std::max(x, m->transform().GetPosition().x);
        return x;
    }

    // Per test, not static: a registry outliving the engine's object table would crash at exit.
    engine::content::TypeRegistry registry;
    std::shared_ptr<engine::content::Library> library;
    attribution::EventLogAttribution sdk;
    std::unique_ptr<engine::World> world;
    engine::ManualWallClock* m_clock = nullptr;
    Core::Crowd* crowd = nullptr;
};

TEST_F(CrowdRunTest, StartsRunsSteersAndSwitchesFormations) {
    Tick(10);
    ASSERT_EQ(crowd->MemberCount(), 6) << "StartCells members stand at the start";
    EXPECT_EQ(crowd->crowdState, Core::CrowdState::Ready);
    const float startZ = Center().z;
    EXPECT_EQ(crowd->LeftBorderX(), -4.5f);
    EXPECT_EQ(crowd->RightBorderX(), 4.5f);

    // The first touch on the menu's start control starts the run as it goes down (TouchToStart),
    // and the same held touch steers at once.
    engine::Input& input = world->GetInput();
    Tick();
    EXPECT_EQ(Center().z, startZ) << "standing until the touch";
    EXPECT_TRUE(LevelStartValues().empty());
    input.PushPointerDown({540, 400});
    Tick();
    EXPECT_EQ(crowd->crowdState, Core::CrowdState::Running) << "started on the press, not the release";
    const auto starts = LevelStartValues();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], "level : 1 count : 1");
    const float pressX = Center().x;
    input.PushPointerMove({300, 400});
    Tick(10);
    EXPECT_LT(Center().x, pressX - 0.5f) << "the starting touch, still held, steers left";
    input.PushPointerMove({540, 400});
    Tick(10);
    input.PushPointerUp({540, 400});
    Tick();
    EXPECT_EQ(LevelStartValues().size(), 1u) << "the release starts nothing";
    EXPECT_EQ(world->GetStore().GetInt("StartCells"), 1) << "claimed cells count for one run";
    const float runZ = Center().z;
    Tick(50);
    EXPECT_EQ(crowd->runningSpeed, 16.0f) << "the first run as fast as every later one";
    EXPECT_NEAR(Center().z - runZ, crowd->runningSpeed, 0.15f) << "a second at runningSpeed along +z";
    // Slowed down so that the steering and swipes below all happen before the first door.
    crowd->runningSpeed = 2.0f;

    // Drag to the right edge and beyond: the crowd stops where its rightmost member meets the border.
    input.PushPointerDown({300, 400});
    Tick();
    input.PushPointerMove({1080, 400});
    Tick(60);
    EXPECT_GT(Center().x, 1.5f);
    EXPECT_LE(Center().x, 4.5f);
    EXPECT_LT(RightmostMember(), 4.5f + 0.6f) << "the outermost member stays at the border";
    input.PushPointerUp({1080, 400});
    Tick();

    // Swipe up a tenth of the screen: three layers once the members are in their slots.
    input.PushPointerDown({540, 400});
    Tick();
    input.PushPointerMove({540, 400 + 200});
    Tick();
    ASSERT_TRUE(crowd->isTransformed);
    Tick(76);
    // Feet heights: the middle layer stands on the ground layer's heads (2.4) or above, the top
    // layer twice as high.
    EXPECT_GE(MembersAbove(2.0f), 2) << "middle and top layers";
    EXPECT_GE(MembersAbove(4.5f), 1) << "top layer";

    // Down again after the wall-clock cooldown: one layer.
    m_clock->Advance(1.0);
    input.PushPointerMove({540, 400});
    Tick();
    ASSERT_FALSE(crowd->isTransformed);
    Tick(80);
    EXPECT_EQ(MembersAbove(1.0f), 0);
    input.PushPointerUp({540, 400});
    Tick(20);
    EXPECT_EQ(crowd->MemberCount(), 6);
    EXPECT_EQ(world->FaultCount(), 0u);
}

TEST_F(CrowdRunTest, MemberTemplateIsAnUprightTaggedCapsuleWithTheFourClips) {
    engine::GameObject* member = world->Instantiate(crowd->playerTemplate);
    ASSERT_NE(member, nullptr);
    EXPECT_FALSE(member->IsActiveSelf()) << "the crowd activates it after choosing its clip";
    EXPECT_EQ(member->GetTag(), "Player");
    auto* capsule = member->GetComponent<engine::CapsuleCollider>();
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(capsule->radius, 0.55f);
    EXPECT_EQ(capsule->direction, 1);
    auto* body = member->GetComponent<engine::Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->useGravity);
    EXPECT_TRUE(engine::HasAny(body->constraints, engine::RigidbodyConstraints::FreezeRotation));
    auto* player = crowd->GetAnimator(member);
    ASSERT_NE(player, nullptr) << "on the first child";
    for (const char* clip : {"Running", "Idle", "Fight", "Cheering"}) {
        EXPECT_TRUE(std::any_of(player->clips.begin(), player->clips.end(),
                                [&](const engine::VertexAnimationClip& c) { return c.name == clip; }))
            << clip;
    }
}

TEST_F(CrowdRunTest, BurstEffectsPlayWhereTheHubPutsThemAndRemoveThemselves) {
    Tick();
    ResourcesHub* hub = ResourcesHub::Instance.Get();
    ASSERT_NE(hub, nullptr);
    engine::Transform& effects = hub->resourceContainer->transform();
    hub->SpawnPlayerDestroyVFX({0, 0.5f, 3});
    hub->SpawnEnemyDestroyVFX({1, 0.5f, 3}, engine::Color(0.2f, 0.4f, 1, 1));
    hub->SpawnBossDestroyVFX({2, 4.0f, 3}, engine::Color(0.9f, 0.9f, 0.1f, 1));
    ASSERT_EQ(effects.GetChildCount(), 3);
    for (engine::Transform* effect : effects.Children()) {
        EXPECT_TRUE(effect->gameObject().IsActiveSelf());
        EXPECT_NE(effect->gameObject().GetComponent<engine::ParticleSystem>(), nullptr);
    }
    EXPECT_NEAR(effects.GetChild(0)->GetPosition().y, -0.9f, 1e-5f);
    EXPECT_EQ(effects.GetChild(1)
                  ->GetChild(0)
                  ->gameObject()
                  .GetComponent<engine::ParticleSystem>()
                  ->main.startColor,
              engine::Color(0.2f, 0.4f, 1, 1));
    EXPECT_NEAR(effects.GetChild(2)->GetPosition().y, 1.15f, 1e-5f);
    Tick(5);
    EXPECT_GT(effects.GetChild(0)->gameObject().GetComponent<engine::ParticleSystem>()->ParticleCount(), 0u);
    Tick(150);
    EXPECT_EQ(effects.GetChildCount(), 0) << "nothing accumulates under the container";
}

}  // namespace
