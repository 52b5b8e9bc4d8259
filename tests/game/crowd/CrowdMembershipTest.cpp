// Members joining and leaving, their clips, and the transparent mode after a revive.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/Haptics.h"
#include "engine/audio/SoundService.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/platform/ScopedLogCapture.h"
#include "game/opponents/ResourcesHub.h"
#include "game/util/Extensions.h"
#include "game/util/VibrationHelper.h"
#include "tests/game/crowd/CrowdTestRig.h"

namespace {

using cellstorm::test::CrowdRig;
using cellstorm::test::RigOptions;
using Core::CrowdState;
using engine::Vector3;

/// The rig plus what a loss reaches: the "General" sounds, the burst hub and the haptics throttle.
class CrowdMembershipTest : public ::testing::Test {
protected:
    // Runs before any test steps the world, so the sound, the hub and the haptics helper exist by
    // the time the first member joins or is lost.
    void SetUp() override {
        engine::SoundDatabase general{"General", {engine::SoundDefinition{.name = "Unit Lost"}}};
        rig.world->GetSubsystem<engine::SoundService>().AddDatabase(general);
        container = rig.world->CreateGameObject("Resources");
        auto* hub = rig.world->CreateGameObject("Resources Hub")->AddComponent<ResourcesHub>();
        // Bursts are expected as children of this object, which lets the tests count losses by its
        // child count.
        hub->resourceContainer = container;
        hub->playerDestroyVFX = engine::Prefab::FromFunction(
            "Burst", [](engine::World& w, engine::Scene& s, engine::Transform* parent) {
                engine::GameObject* burst = w.CreateGameObject("Burst", parent, &s);
                // Built inactive, so a burst found active later must have been switched on by the
                // loss itself.
                burst->SetActive(false);
                burst->AddComponent<engine::ParticleSystem>();
                return burst;
            });
        rig.world->CreateGameObject("Vibration")->AddComponent<Misc::VibrationHelper>();
    }

    size_t Sounds() { return rig.world->GetSubsystem<engine::SoundService>().GetPlayCount(); }
    // Filters by type because joining and losing use different pulses, Success and RigidImpact,
    // and a test should count just one of them.
    size_t Pulses(engine::HapticType type) {
        size_t n = 0;
        for (const auto& p : rig.world->GetSubsystem<engine::HapticsService>().GetPlays())
            n += p.type == type ? 1 : 0;
        return n;
    }

    // Ten members are only requested here. Each test steps ten frames first to have them all
    // present.
    CrowdRig rig{RigOptions{.startCells = 10}};
    engine::GameObject* container = nullptr;
};

TEST_F(CrowdMembershipTest, MembersJoinOnePerFrameNearTheCentreWithOneSuccessPulse) {
    rig.Step(10);
    rig.world->GetSubsystem<engine::HapticsService>().ClearPlays();
    // Moves the wall clock without ticking a frame, so a pulse from set-up lies a full second back
    // and cannot hold back the one expected here.
    rig.Clock().Advance(1.0);
    rig.center->transform().SetPosition({2, 0.5f, 8});

    rig.crowd->IncreaseMember(5);
    EXPECT_EQ(rig.crowd->MemberCount(), 11) << "the first one joins during the call";
    // The newest member is checked before the step, while it still stands where it was placed. The
    // call adds the first member and four steps add the rest, so the fifth step must add none and
    // the count ends at 15.
    for (int frame = 0; frame < 5; ++frame) {
        engine::GameObject* newest = rig.Members().back();
        const Vector3 p = newest->transform().GetPosition();
        // Measures the distance in the ground plane only. The height is checked separately and
        // must equal the centre's.
        EXPECT_LE(std::hypot(p.x - 2, p.z - 8), 1.0f);
        EXPECT_EQ(p.y, 0.5f);
        EXPECT_TRUE(newest->IsActiveSelf());
        EXPECT_EQ(newest->GetTag(), "Player");
        rig.Step();
    }
    EXPECT_EQ(rig.crowd->MemberCount(), 15);
    EXPECT_EQ(Pulses(engine::HapticType::Success), 1u);

    GameManager::IsGameOver = true;
    // Without this second the throttle alone could explain a missing pulse, and the check would
    // not show that the game over silences it.
    rig.Clock().Advance(1.0);
    rig.crowd->IncreaseMember(1);
    EXPECT_EQ(rig.crowd->MemberCount(), 16) << "members still join during a game over";
    EXPECT_EQ(Pulses(engine::HapticType::Success), 1u) << "but silently";
}

TEST_F(CrowdMembershipTest, NewMembersStartWithRunningOnlyWhileRunning) {
    rig.Step(10);
    struct Case {
        CrowdState state;
        const char* clip;
    };
    for (const Case& k : {Case{CrowdState::Ready, "Idle"}, Case{CrowdState::Running, "Running"},
                          Case{CrowdState::Fighting, "Idle"}}) {
        // The state is written directly, so the clip can depend on nothing but this value. A
        // single member joins during the call, so no step is needed before reading its clip.
        rig.crowd->crowdState = k.state;
        rig.crowd->IncreaseMember(1);
        EXPECT_EQ(rig.ClipOf(rig.Members().back()), k.clip) << static_cast<int>(k.state);
    }
    // Plays a clip that no state gives to newcomers. If a new member copied the last clip played,
    // it would cheer instead of idling.
    rig.crowd->ChangeAnimation(Core::AnimationState::Cheering);
    for (auto* m : rig.Members()) EXPECT_EQ(rig.ClipOf(m), "Cheering");
    rig.crowd->crowdState = CrowdState::Ready;
    rig.crowd->IncreaseMember(1);
    EXPECT_EQ(rig.ClipOf(rig.Members().back()), "Idle") << "not the clip played last";
}

TEST_F(CrowdMembershipTest, LosingRandomMembersPlaysASoundAndABurstEachAndPulsesOnce) {
    rig.Step(10);
    rig.world->GetSubsystem<engine::HapticsService>().ClearPlays();
    const auto before = rig.Members();
    std::vector<Vector3> positions;
    // Positions are saved before the loss because the lost objects may be gone when the bursts are
    // compared.
    for (auto* m : before) positions.push_back(m->transform().GetPosition());

    rig.crowd->DecreaseMember(3);
    EXPECT_EQ(rig.crowd->MemberCount(), 7);
    EXPECT_EQ(Sounds(), 3u);
    EXPECT_EQ(rig.world->GetSubsystem<engine::SoundService>().GetPlays().back().sound, "Unit Lost");
    EXPECT_EQ(Pulses(engine::HapticType::RigidImpact), 1u) << "the 0.08 s window holds back the other two";
    ASSERT_EQ(container->transform().GetChildCount(), 3);
    for (engine::Transform* burst : container->transform().Children()) {
        EXPECT_TRUE(burst->gameObject().IsActiveSelf());
        const Vector3 at = burst->GetPosition();
        bool matches = false;
        // Which members go is random, so each burst is compared with all ten saved places and has
        // to match one of them.
        for (size_t i = 0; i < before.size(); ++i) {
            matches = matches || glm::distance(at, positions[i] + Vector3(0, -1.4f, 0)) < 1e-4f;
        }
        EXPECT_TRUE(matches) << "1.4 below a lost member";
    }
    // Gives the lost objects a frame to be destroyed. Seven live entries afterwards show that the
    // list kept no reference to a destroyed member.
    rig.Step();
    int alive = 0;
    for (auto* m : rig.Members()) alive += m ? 1 : 0;
    EXPECT_EQ(alive, 7);
}

TEST_F(CrowdMembershipTest, AskingForMoreMembersThanTheCrowdHoldsRemovesNone) {
    rig.Step(10);
    // One more than the crowd holds. The unchanged count and the silence show that the size is
    // checked before the first removal, not after ten members are gone.
    EXPECT_THROW(rig.crowd->DecreaseMember(11), Misc::ListNotEnoughError);
    EXPECT_EQ(rig.crowd->MemberCount(), 10);
    EXPECT_EQ(Sounds(), 0u);

    // As a door's trigger would meet it: contained and logged, the game goes on.
    engine::ScopedLogCapture log;
    // Faults are compared with the count from before the call, so earlier ones cannot affect the
    // result.
    const size_t faults = rig.world->FaultCount();
    rig.world->SafeCall(rig.crowd, "door", [&] { rig.crowd->DecreaseMember(12); });
    EXPECT_EQ(rig.world->FaultCount(), faults + 1);
    EXPECT_TRUE(log.Contains("List member is not enough"));
    rig.Step();
    EXPECT_EQ(rig.crowd->MemberCount(), 10);
}

TEST_F(CrowdMembershipTest, AMemberHitTwiceInOneStepIsLostOnce) {
    rig.Step(10);
    engine::GameObject* m = rig.Members().front();
    rig.crowd->DecreaseMember(m);
    // No step separates the calls, as when two contacts arrive in one physics step. The second
    // call has to notice that the member already left the list, or the sound and burst would
    // double.
    rig.crowd->DecreaseMember(m);
    EXPECT_EQ(Sounds(), 1u);
    EXPECT_EQ(container->transform().GetChildCount(), 1);
}

TEST_F(CrowdMembershipTest, PopMemberHandsTheObjectOverWithoutSoundOrEffect) {
    rig.Step(10);
    rig.world->GetSubsystem<engine::HapticsService>().ClearPlays();
    // A Ref turns false once its object is destroyed, which a raw pointer could not show. The
    // three steps below leave time for a delayed destruction to happen.
    engine::Ref<engine::GameObject> m = rig.Members()[4];
    rig.crowd->PopMember(m.Get());
    EXPECT_EQ(rig.crowd->MemberCount(), 9);
    rig.Step(3);
    EXPECT_TRUE(m) << "the caller owns it now";
    EXPECT_EQ(Sounds(), 0u);
    EXPECT_EQ(container->transform().GetChildCount(), 0);
    EXPECT_EQ(rig.world->GetSubsystem<engine::HapticsService>().GetPlayCount(), 0u);
}

TEST_F(CrowdMembershipTest, MembersDestroyedElsewhereLeaveTheList) {
    rig.Step(10);
    // Destroys the objects through the world, so the crowd is not told and has to drop the dead
    // entries by itself during the next frames.
    rig.world->Destroy(rig.Members()[0]);
    rig.world->Destroy(rig.Members()[1]);
    rig.Step(2);
    EXPECT_EQ(rig.crowd->MemberCount(), 8);
}

TEST(CrowdClipTest, ClipMissingFromThePlayerLeavesEveryMemberInItsClip) {
    // Leaves out Cheering. The members idle in the ready state, and a request for an unknown clip
    // must not stop or blank that one.
    CrowdRig rig(RigOptions{.startCells = 3, .clips = {"Running", "Idle"}});
    rig.Step(3);
    rig.crowd->ChangeAnimation(Core::AnimationState::Cheering);
    for (auto* m : rig.Members()) EXPECT_EQ(rig.ClipOf(m), "Idle");
}

TEST(CrowdTransparentModeTest, FadesToSevenTenthsUntaggedForThreeSecondsThenBack) {
    CrowdRig rig(RigOptions{.startCells = 2});
    rig.Step(2);
    engine::Material* material = rig.crowd->playerMaterial.Get();
    ASSERT_NE(material, nullptr) << "taken from the member template's renderer";
    // Copied by value before the fade, because the fade changes the colour of the material itself.
    const engine::Color original = material->GetColor();

    rig.crowd->SetTransparentMode();
    EXPECT_TRUE(rig.crowd->IsTransparentMode());
    // One member joins during the call and the other a frame later, both inside the transparent
    // period, so both must be untagged.
    rig.crowd->IncreaseMember(2);
    rig.StepSeconds(0.5);
    EXPECT_NEAR(material->GetColor().a, 0.7f, 1e-5f);
    EXPECT_EQ(material->GetColor().r, original.r);
    const auto members = rig.Members();
    EXPECT_EQ(members[0]->GetTag(), "Player") << "members from before keep their tag";
    EXPECT_EQ(members[2]->GetTag(), "Untagged");
    EXPECT_EQ(members[3]->GetTag(), "Untagged");

    // 0.5 s and 2.44 s make 2.94 s, and the next 0.1 s leads to 3.04 s, so the checks enclose the
    // three second limit.
    rig.StepSeconds(2.44);
    EXPECT_NEAR(material->GetColor().a, 0.7f, 1e-5f);
    EXPECT_EQ(members[3]->GetTag(), "Untagged");
    rig.StepSeconds(0.1);
    EXPECT_FALSE(rig.crowd->IsTransparentMode());
    EXPECT_EQ(members[3]->GetTag(), "Player");
    // The mode ends before the colour is back: opacity needs this extra time to fade up to 1.
    rig.StepSeconds(0.6);
    EXPECT_NEAR(material->GetColor().a, 1.0f, 1e-5f);
}

TEST(CrowdTransparentModeTest, ResetRestoresOpacityButNotTheMode) {
    CrowdRig rig(RigOptions{.startCells = 1});
    rig.Step();
    rig.crowd->SetTransparentMode();
    // Late enough for the fade to 0.7 to be over, and well before the mode would end by itself.
    rig.StepSeconds(0.6);
    rig.crowd->ResetCrowd();
    // Exact and without a step in between, so the reset sets the opacity at once instead of fading
    // it. The mode flag stays on, which is why the next member is still untagged.
    EXPECT_EQ(rig.crowd->playerMaterial->GetColor().a, 1.0f);
    EXPECT_TRUE(rig.crowd->IsTransparentMode());
    rig.crowd->IncreaseMember(1);
    EXPECT_EQ(rig.Members().back()->GetTag(), "Untagged");
}

}  // namespace
