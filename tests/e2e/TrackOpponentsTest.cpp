// The shipped run scene playing levels made of the shipped opponent, finale and tutorial blocks:
// real physics, real clip events, the real popups.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/anim/Animator.h"
#include "engine/anim/VertexAnimationPlayer.h"
#include "engine/camera/CameraBrain.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/content/Library.h"
#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/Popup.h"
#include "engine/ui/ProgressBar.h"
#include "game/GameTypes.h"
#include "game/ads/AdManager.h"
#include "game/crowd/Crowd.h"
#include "game/level/LevelManager.h"
#include "game/opponents/BloodTunnel.h"
#include "game/opponents/Boss.h"
#include "game/opponents/EnemyCrowd.h"
#include "game/opponents/ResourcesHub.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"
#include "game/track/TrackProps.h"
#include "game/track/TrackTriggers.h"
#include "game/ui/PopupManager.h"
#include "tests/support/FullRegistry.h"

namespace {

// Fixed step of the whole file: 50 ticks make one second at normal time scale.
constexpr float kOpponentsDt = 0.02f;

using testing_support::FullRegistry;

// Loads the shipped run scene into a new world for each test. A test calls Play to replace the
// track with its own blocks and start the run, then advances the world with the Tick helpers and
// reads the state of the live objects.
class TrackOpponentsTest : public ::testing::Test {
protected:
    // Declaration order matters: the library is constructed from this registry, and the world,
    // declared after both, is destroyed before them.
    FullRegistry types;
    std::shared_ptr<engine::content::Library> library =
        std::make_shared<engine::content::Library>(CELLSTORM_CONTENT_DIR, types.registry);
    engine::World world{[] {
        engine::WorldConfig config;
        // A fixed seed gives the world's random numbers the same starting point in each run.
        config.seed = 11;
        return config;
    }()};
    Core::Crowd* crowd = nullptr;

    void SetUp() override {
        // The game data, the game-over flag and the ad slots are static state, which outlives a
        // test's world, so they are put back before the scene loads.
        GameData::ResetForTests();
        GameManager::IsGameOver = false;
        Monetize::AdManager::ResetSlots();
        // The world has to know the library before LoadScene can look up the scene by name.
        engine::ConnectWorldToContent(world, *library);
        std::string error;
        ASSERT_NE(world.LoadScene("run", &error), nullptr) << error;
        // The scene gets one tick before the crowd singleton is read.
        world.Tick(kOpponentsDt);
        crowd = Core::Crowd::Instance.Get();
        ASSERT_NE(crowd, nullptr);
    }
    void TearDown() override {
        // The flag is static and a finished boss fight leaves it true, so it is cleared for
        // whatever test runs next in this process.
        GameManager::IsGameOver = false;
        world.GetTime().timeScale = 1.0f;
    }

    void Tick(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.Tick(kOpponentsDt);
    }
    // Adding 0.5 before the cast rounds to the nearest whole tick instead of cutting off: 0.3 s is
    // 15 ticks even if the division lands just under 15.
    void TickSeconds(double seconds) { Tick(static_cast<int>(seconds / kOpponentsDt + 0.5)); }
    /// Ticks until done() or the time runs out; false on time-out.
    template <class F>
    bool TickUntil(F done, double seconds) {
        // The condition is tested before each tick and once more after the last, so a limit of 1 s
        // allows 50 ticks and 51 tests. Conditions that record values rely on being called once
        // per tick.
        for (int i = 0; i < static_cast<int>(seconds / kOpponentsDt); ++i) {
            if (done()) return true;
            world.Tick(kOpponentsDt);
        }
        return done();
    }

    /// Rebuilds the track from these blocks, grows the waiting crowd to `members` and starts the run.
    void Play(const std::vector<std::string>& blocks, int members, int bossLife = 100) {
        // The level is built in memory instead of loaded, so a test chooses its blocks and boss
        // life freely. The steps must keep their order: rebuild the track, wait for it, fill the
        // crowd, wait for it, and then start the run.
        auto level = std::make_shared<Core::Level>();
        level->name = "e2e";
        level->bossLife = bossLife;
        for (const std::string& b : blocks) {
            level->blockSequence.push_back(library->GetPrefab(b));
            ASSERT_TRUE(level->blockSequence.back()) << b;
        }
        Core::LevelManager* manager = Core::LevelManager::Instance.Get();
        ASSERT_NE(manager, nullptr);
        manager->levels = {level};
        manager->RebuildLevel();
        // The container is expected to hold one child more than the blocks asked for, so three
        // blocks are ready at four children. Waiting here ensures that InTrack finds the new
        // blocks' components.
        ASSERT_TRUE(TickUntil(
            [&] { return manager->blockContainer->transform().GetChildCount() == 1 + int(blocks.size()); },
            5));
        // IncreaseMember takes a difference, not a total, and the new members may take several
        // ticks to appear, hence the wait for the exact count.
        crowd->IncreaseMember(members - crowd->MemberCount());
        ASSERT_TRUE(TickUntil([&] { return crowd->MemberCount() == members; }, 10));
        Tick(5);
        crowd->TouchToStart();
    }

    // Searches below the block container, not the whole scene, so a component elsewhere in the run
    // scene can't be returned by mistake. Tests call it after Play, once the blocks are in place.
    template <class T>
    T* InTrack() {
        Core::LevelManager* manager = Core::LevelManager::Instance.Get();
        return manager->blockContainer->GetComponentInChildren<T>();
    }

    // Looks through the popups showing now and returns null when none has this name, which lets
    // tests use it both as a wait condition and to check absence.
    engine::ui::Popup* Showing(const std::string& name) {
        for (engine::ui::Popup* p : world.GetSubsystem<engine::ui::PopupService>().GetShowingPopups()) {
            if (p->GetPopupName() == name) return p;
        }
        return nullptr;
    }
    // Gives -1 while the victory popup isn't showing or has no GameWinPopup inside, so one call
    // tells both whether the reward is up and how much it is.
    int VictoryReward() {
        engine::ui::Popup* p = Showing(UI::PopupManager::kVictoryPopup);
        auto* win = p ? p->gameObject().GetComponentInChildren<UI::GameWinPopup>(true) : nullptr;
        return win ? win->reward : -1;
    }
};

TEST_F(TrackOpponentsTest, AnEnemyCrowdCancelsOutOneForOneAndTheCrowdRunsOn) {
    Play({"blocks/Road", "enemies/Enemy_Crowd_Small", "blocks/Road_Long"}, 20);
    Core::EnemyCrowd* enemies = InTrack<Core::EnemyCrowd>();
    ASSERT_NE(enemies, nullptr);
    // The small crowd is expected to have 8 enemies; the bounds below are worked out from 20
    // members against those 8.
    ASSERT_TRUE(TickUntil([&] { return enemies->members.size() == 8u; }, 1));

    bool fought = false;
    ASSERT_TRUE(TickUntil(
        [&] {
            // Fighting lasts for part of the run only and is over by the time the wait ends, so it
            // is noted as it happens.
            fought = fought || crowd->crowdState == Core::CrowdState::Fighting;
            // Never a member lost without an enemy lost with it.
            EXPECT_LE(20 - crowd->MemberCount(), 8 - static_cast<int>(enemies->members.size()));
            return enemies->members.empty();
        },
        10));
    EXPECT_TRUE(fought);
    EXPECT_EQ(crowd->crowdState, Core::CrowdState::Running);
    // Losing at most one member per enemy leaves at least 20 - 8 = 12, and the upper bound demands
    // that at least one member fell.
    EXPECT_GE(crowd->MemberCount(), 12);
    EXPECT_LT(crowd->MemberCount(), 20);
    EXPECT_FALSE(GameManager::IsGameOver);

    const float z = crowd->playerCenter->transform().GetPosition().z;
    TickSeconds(0.5);
    // More than 4 units in half a second means an average above 8 units per second, so a crowd
    // that has merely drifted on doesn't pass.
    EXPECT_GT(crowd->playerCenter->transform().GetPosition().z, z + 4);  // running on
    EXPECT_EQ(enemies->gameObject().GetComponentInChildren<UI::Indicator::EnemyCrowdIndicator>(), nullptr);
}

TEST_F(TrackOpponentsTest, ABossFightEndsInItsBurstTheBuildingViewAndTheVictoryReward) {
    Play({"blocks/Road", "bosses/Boss_Bacteria"}, 70, 50);
    Core::Boss::Boss* boss = InTrack<Core::Boss::Boss>();
    ASSERT_NE(boss, nullptr);
    ASSERT_NE(boss->LifeIndicator(), nullptr);
    EXPECT_FLOAT_EQ(boss->LifeIndicator()->progressor->GetTargetValue(), 1.0f);

    // The boss passes through two states: it is Running while the crowd is already Fighting, and
    // turns to Fighting itself later. Waiting for them in turn proves the order.
    ASSERT_TRUE(TickUntil([&] { return boss->State() == Core::CrowdState::Running; }, 10));
    EXPECT_EQ(crowd->crowdState, Core::CrowdState::Fighting);
    ASSERT_TRUE(TickUntil([&] { return boss->State() == Core::CrowdState::Fighting; }, 10));

    // Attacks come on the swing's beat, and the bar falls with them.
    std::vector<double> hits;
    std::vector<float> bar;
    int life = boss->Life();
    int survivors = -1;
    ASSERT_TRUE(TickUntil(
        [&] {
            // A change in life marks a hit. Its time and the bar's target are stored together, and
            // the target is read rather than the value shown, which may still be moving towards
            // it.
            if (boss->Life() != life) {
                life = boss->Life();
                hits.push_back(world.GetTime().time);
                bar.push_back(boss->LifeIndicator()->progressor->GetTargetValue());
            }
            // Taken on the first tick that finds the boss object inactive, with -1 meaning not yet
            // taken. The reward is compared with this count, so it must not be read later.
            if (survivors < 0 && !boss->gameObject().IsActiveSelf()) survivors = crowd->MemberCount();
            return survivors >= 0;
        },
        30));
    EXPECT_EQ(boss->Life(), 0);
    ASSERT_GE(hits.size(), 3u);
    // A beat of 1.2 s is 60 ticks; the tolerance of 0.05 s allows two ticks either way.
    for (size_t i = 1; i < hits.size(); ++i) EXPECT_NEAR(hits[i] - hits[i - 1], 1.2, 0.05);
    // Sorted when read backwards means the bar never rises from one hit to the next; equal
    // neighbours are allowed.
    EXPECT_TRUE(std::is_sorted(bar.rbegin(), bar.rend()));
    EXPECT_FLOAT_EQ(bar.back(), 0.0f);

    // The burst, the building camera taking over, and the reward counted at the burst.
    auto* hub = ResourcesHub::Instance.Get();
    bool burst = false;
    // The burst is looked for by name among the resource container's children before any further
    // tick.
    for (engine::Transform* effect : hub->resourceContainer->transform().Children()) {
        burst = burst || effect->gameObject().GetName() == "Boss Burst";
    }
    EXPECT_TRUE(burst);
    Tick();
    engine::VirtualCamera* live = world.GetSubsystem<engine::CameraBrain>().GetLiveCamera();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->gameObject().GetName(), "Building Camera");
    EXPECT_TRUE(GameManager::IsGameOver);
    // With the single tick above, 4.82 s have passed since the burst and no reward may show yet;
    // 0.3 s more makes 5.12 s, by which time it must. Together they bracket the delay at about 5
    // s.
    TickSeconds(4.8);
    EXPECT_EQ(VictoryReward(), -1);
    TickSeconds(0.3);
    // The survivors are added to a fixed 2000, so 30 left standing would give 2030.
    EXPECT_EQ(VictoryReward(), survivors + 2000);
}

TEST_F(TrackOpponentsTest, MembersShovedOutsideTheLeftWallInABossFightDoNotHoldTheFightOpen) {
    // A crowd far wider than the arena, squeezed against the side walls as the fight gathers it,
    // can have members shoved through the left wall. Their height frozen by the fight, they hover
    // outside it, pulled against it, where the boss never reaches them: the fight must still end.
    Play({"blocks/Road", "bosses/Boss_Virus"}, 40, 140);
    Core::Boss::Boss* boss = InTrack<Core::Boss::Boss>();
    ASSERT_NE(boss, nullptr);
    ASSERT_TRUE(TickUntil([&] { return boss->State() == Core::CrowdState::Fighting; }, 20));
    const float wallX = ResourcesHub::Instance->runwayLeftCollider->transform().GetPosition().x;
    // Eight members are moved by hand, so the test doesn't depend on the physics pushing any out.
    // They alternate between 1.5 and 2.45 units left of the wall's centre and keep their own
    // height and depth.
    for (size_t i = 0; i < 8; ++i) {
        engine::GameObject* m = crowd->members[i].Get();
        const engine::Vector3 p = m->transform().GetPosition();
        m->transform().SetPosition({wallX - 1.5f - 0.95f * static_cast<float>(i % 2), p.y, p.z});
    }
    // Ending the fight here means losing it: the defeat popup must appear and the count reach 0,
    // which includes the eight outside.
    ASSERT_TRUE(TickUntil([&] { return Showing(UI::PopupManager::kDefeatPopup) != nullptr; }, 30))
        << crowd->MemberCount() << " members left, boss life " << boss->Life();
    EXPECT_EQ(crowd->MemberCount(), 0);
}

TEST_F(TrackOpponentsTest, TheTunnelStopsTheCrowdOpensAndDrawsEveryMemberIn) {
    Play({"blocks/Road", "tunnel/Tunnel_Normal"}, 12);
    Core::Boss::BloodTunnel* tunnel = InTrack<Core::Boss::BloodTunnel>();
    ASSERT_NE(tunnel, nullptr);

    // Ready is the state in which the crowd stands before the tunnel; it changes to Fighting when
    // the members are drawn in.
    ASSERT_TRUE(TickUntil([&] { return crowd->crowdState == Core::CrowdState::Ready; }, 20));
    EXPECT_TRUE(tunnel->GetComponent<engine::Animator>()->GetBool("Open Door"));
    const engine::Vector3 stopped = crowd->playerCenter->transform().GetPosition();
    engine::GameObject& anyMember = *crowd->members.front().Get();
    EXPECT_EQ(crowd->GetAnimator(&anyMember)->GetCurrentClip()->name, "Cheering");
    Tick(10);
    // Compared exactly, since a standing crowd must not move at all during these 0.2 s.
    EXPECT_EQ(crowd->playerCenter->transform().GetPosition(), stopped);  // stands while the door opens

    ASSERT_TRUE(TickUntil([&] { return crowd->crowdState == Core::CrowdState::Fighting; }, 3));
    EXPECT_FLOAT_EQ(crowd->runningSpeed, 7.0f);
    ASSERT_TRUE(TickUntil([&] { return crowd->MemberCount() == 0; }, 30));
    EXPECT_EQ(tunnel->EnteredCount(), 12);
    // Brackets the delay after the last member has entered: no reward at 0.9 s, but there at 1.1
    // s.
    TickSeconds(0.9);
    EXPECT_EQ(VictoryReward(), -1);
    TickSeconds(0.2);
    EXPECT_EQ(VictoryReward(), 19);  // floor(12 × 1.6)
}

TEST_F(TrackOpponentsTest, TheFloorButtonHidesTheThornsBeforeTheCrowdReachesThem) {
    Play({"blocks/Road", "hazards/Hazard_Button_Thorns", "blocks/Road_Long"}, 15);
    Core::Detect::ButtonTrigger* button = InTrack<Core::Detect::ButtonTrigger>();
    ASSERT_NE(button, nullptr);
    engine::Transform* spikes = button->bindThornAnim->transform().Find("Spikes");
    ASSERT_NE(spikes, nullptr);
    // Read before the button is pressed, while the barrier is still in its starting place.
    const float thornsZ = spikes->GetPosition().z;
    ASSERT_TRUE(TickUntil([&] { return button->isTriggered; }, 10));
    EXPECT_TRUE(spikes->gameObject().IsActiveSelf());
    // Pressed, the button's clip sends the barrier down while the crowd is still on its way.
    ASSERT_TRUE(TickUntil([&] { return !spikes->gameObject().IsActiveSelf(); }, 2));
    // The thorns must be gone while the crowd's centre is still more than 5 units short of them,
    // which leaves room for members running ahead of the centre.
    EXPECT_LT(crowd->playerCenter->transform().GetPosition().z, thornsZ - 5);
    ASSERT_TRUE(TickUntil([&] { return crowd->playerCenter->transform().GetPosition().z > thornsZ + 5; }, 5));
    EXPECT_EQ(crowd->MemberCount(), 15);
}

TEST_F(TrackOpponentsTest, TurningAndSinkingHazardsLeaveTheStaticShapesFiledOnceForTheLevel) {
    // Hazards that move ride kinematic bodies: the level's static shapes stay where they were
    // filed while the spinner turns and the thorns sink.
    Play({"blocks/Road", "hazards/Hazard_Death_Wall", "hazards/Hazard_Button_Thorns", "blocks/Road_Long"},
         15);
    auto* button = InTrack<Core::Detect::ButtonTrigger>();
    ASSERT_NE(button, nullptr);
    engine::Transform* spikes = button->bindThornAnim->transform().Find("Spikes");
    auto* rotate = InTrack<Rotate>();
    ASSERT_NE(rotate, nullptr);
    engine::Transform* spinner = &rotate->transform();
    ASSERT_NE(spikes, nullptr);
    const engine::physics::PhysicsScene& scene = world.GetSubsystem<engine::PhysicsWorld>().GetScene();
    // Taken once the track is built and the run has started, so later comparisons concern the run
    // alone and not the filing done for the new blocks.
    const uint64_t builds = scene.StaticIndexBuilds();
    const engine::Quaternion turned = spinner->GetRotation();
    const float spikesY = spikes->GetPosition().y;
    float lowest = spikesY;
    ASSERT_TRUE(TickUntil(
        [&] {
            // Sampled only while the spikes are active, so their height after being hidden can't
            // count as sinking.
            if (spikes->gameObject().IsActiveSelf()) lowest = std::min(lowest, spikes->GetPosition().y);
            return crowd->playerCenter->transform().GetPosition().z > spikes->GetPosition().z + 5;
        },
        20));
    // These two checks show that the spinner really turned and the thorns really sank by over half
    // a unit. Without them an unchanged build count would prove nothing.
    EXPECT_NE(spinner->GetRotation(), turned);
    EXPECT_LT(lowest, spikesY - 0.5f);
    EXPECT_EQ(scene.StaticIndexBuilds(), builds);
}

/// Every hazard block that ships, by its prefab name ("hazards/...").
std::vector<std::string> HazardBlocks() {
    // Reading the folder means that a newly added hazard is tested without touching this code. The
    // file Hazard_Fall_Gap.json becomes hazards/Hazard_Fall_Gap, the form in which GetPrefab takes
    // names.
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(CELLSTORM_CONTENT_DIR) + "/prefabs/hazards"))
        if (entry.path().extension() == ".json") names.push_back("hazards/" + entry.path().stem().string());
    // A directory is listed in no specified order; sorting keeps the order of the tests the same
    // on each machine.
    std::sort(names.begin(), names.end());
    return names;
}

// Adds a prefab name as parameter to the fixture above. WithParamInterface is used because that
// fixture already derives from Test.
class HazardStatics : public TrackOpponentsTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(HazardStatics, ARunThroughTheHazardFilesTheStaticShapesOnce) {
    // Whatever turns, slides or sinks rides a kinematic body; only the track stands still.
    Play({"blocks/Road", GetParam(), "blocks/Road_Long"}, 15);
    const engine::physics::PhysicsScene& scene = world.GetSubsystem<engine::PhysicsWorld>().GetScene();
    const uint64_t builds = scene.StaticIndexBuilds();
    // Runs 300 ticks without asking how the crowd fares; what matters is that the static shapes
    // aren't filed again meanwhile.
    TickSeconds(6);
    EXPECT_EQ(scene.StaticIndexBuilds(), builds);
}

INSTANTIATE_TEST_SUITE_P(Shipped, HazardStatics, ::testing::ValuesIn(HazardBlocks()), [](const auto& info) {
    // GoogleTest accepts only letters, digits and underscores in these names, so the folder is cut
    // off at the slash and hyphens are replaced: hazards/Hazard_Fall_Gap is listed as
    // Hazard_Fall_Gap.
    std::string name = info.param.substr(info.param.find('/') + 1);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

TEST_F(TrackOpponentsTest, ATutorialFreezesTheRunUntilItsSwipe) {
    Play({"blocks/Road", "hazards/Tutorial_Stack", "blocks/Road_Long"}, 10);
    ASSERT_TRUE(TickUntil([&] { return world.GetTime().timeScale == 0.0f; }, 10));
    ASSERT_NE(Showing(UI::PopupManager::kStackTutorialPopup), nullptr);
    const engine::Vector3 frozen = crowd->playerCenter->transform().GetPosition();
    // At normal time scale 100 ticks would be 2 s of running; with the scale at 0 the position
    // must stay exactly equal.
    Tick(100);
    EXPECT_EQ(crowd->playerCenter->transform().GetPosition(), frozen);
    EXPECT_FALSE(crowd->isTransformed);

    engine::Input& input = world.GetInput();
    const float h = static_cast<float>(input.ScreenHeight());
    // An upward swipe over a fifth of the screen's height with x unchanged. Down, move and up get
    // a tick each, so the game sees them as separate frames, and it must react although game time
    // stands still.
    input.PushPointerDown({540, h * 0.4f});
    Tick();
    input.PushPointerMove({540, h * 0.6f});
    Tick();
    input.PushPointerUp({540, h * 0.6f});
    Tick();
    EXPECT_EQ(world.GetTime().timeScale, 1.0f);
    EXPECT_TRUE(crowd->isTransformed);
    TickSeconds(0.5);
    EXPECT_GT(crowd->playerCenter->transform().GetPosition().z, frozen.z + 4);
}

}  // namespace
