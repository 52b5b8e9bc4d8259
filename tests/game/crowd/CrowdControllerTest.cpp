// The crowd controller: set-up, running, steering, swipes, the pull, fights and resets.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/SoundService.h"
#include "engine/camera/VirtualCamera.h"
#include "game/analytics/TrackingProxy.h"
#include "sdk/attribution/EventLogAttribution.h"
#include "tests/game/crowd/CrowdTestRig.h"

namespace {

using cellstorm::test::CrowdRig;
using cellstorm::test::RigOptions;
using Core::CrowdState;
using engine::Vector2;
using engine::Vector3;

/// Pins every member at a local offset from the centre and takes it out of the physics (so the
/// steering clamp sees exactly these offsets).
void PinMembers(CrowdRig& rig, const std::vector<Vector3>& offsets) {
    // Offset i goes to member i in list order. A failed ASSERT here leaves only this helper, so
    // the calling test would go on with its members unpinned.
    auto members = rig.Members();
    ASSERT_EQ(members.size(), offsets.size());
    for (size_t i = 0; i < members.size(); ++i) {
        members[i]->transform().SetLocalPosition(offsets[i]);
        CrowdRig::Body(members[i])->SetKinematic(true);
    }
}

TEST(CrowdSetUpTest, ReadsBordersPointsTheCameraAndStandsWithStartCells) {
    CrowdRig rig(RigOptions{.leftBorder = -4.0f, .rightBorder = 6.0f, .startCells = 3});
    auto* cameraRig = rig.world->CreateGameObject("Camera Rig")->AddComponent<engine::VirtualCamera>();
    rig.crowd->virtualCamera = cameraRig;
    // Start cells join over several frames, so the count is checked only after enough steps for
    // all three.
    rig.Step(3);
    EXPECT_EQ(rig.crowd->LeftBorderX(), -4.0f);
    EXPECT_EQ(rig.crowd->RightBorderX(), 6.0f);
    EXPECT_EQ(cameraRig->follow.Get(), rig.center);
    EXPECT_EQ(cameraRig->lookAt.Get(), rig.center);
    EXPECT_EQ(rig.crowd->crowdState, CrowdState::Ready);
    EXPECT_EQ(rig.crowd->MemberCount(), 3);
    EXPECT_EQ(rig.CenterPosition().z, 0.0f) << "a standing crowd does not run";

    // The borders are read once; MidX follows the markers.
    rig.left->transform().SetPosition({-2, 0, 0});
    EXPECT_EQ(rig.crowd->LeftBorderX(), -4.0f);
    // (-2 + 6) / 2 = 2, taken from where the markers are now, while the border read at set-up
    // stays at -4.
    EXPECT_EQ(rig.crowd->MidX(), 2.0f);
    rig.center->transform().SetPosition({2, 0, 0});
    EXPECT_TRUE(rig.crowd->IsCrowdLeft()) << "exactly at MidX counts as left";
    rig.center->transform().SetPosition({2.01f, 0, 0});
    EXPECT_FALSE(rig.crowd->IsCrowdLeft());
}

TEST(CrowdRunningTest, RunsAlongPlusZAtRunningSpeedAndNotWithoutMembers) {
    CrowdRig rig;
    rig.Step();
    rig.crowd->StartRun();
    rig.Step(50);
    // 50 steps cover 5 units, so each step moves the centre by 0.1 on average.
    EXPECT_NEAR(rig.CenterPosition().z, 5.0f, 1e-3f);

    rig.crowd->ResetCrowd();
    // The run is started again after the reset, so the empty member list is what holds the centre
    // still, not a state other than Running.
    rig.crowd->StartRun();
    rig.Step(2);
    const Vector3 before = rig.CenterPosition();
    rig.Step(10);
    EXPECT_EQ(rig.CenterPosition(), before) << "an empty crowd neither runs nor steers";
}

TEST(CrowdRunningTest, TouchToStartCountsTheRunAndSendsLevelStart) {
    attribution::EventLogAttribution sdk;
    Tracking::TrackingProxy::SetSdk(&sdk);
    CrowdRig rig;
    rig.Step();
    // Level, start cells and the game-over flag get values that differ from what the start of a
    // run leaves behind, so each change made by TouchToStart shows.
    GameData::SetLevel(4);
    GameData::SetStartCells(12);
    GameManager::IsGameOver = true;

    rig.crowd->TouchToStart();
    EXPECT_FALSE(GameManager::IsGameOver);
    EXPECT_EQ(rig.crowd->crowdState, CrowdState::Running);
    EXPECT_EQ(rig.ClipOf(rig.Members().front()), "Running");
    EXPECT_EQ(GameData::Count(), 1);
    EXPECT_EQ(GameData::StartCells(), 1);
    // The two values must reach the world's store as well as the in-memory GameData.
    EXPECT_EQ(rig.world->GetStore().GetInt("Count"), 1);
    EXPECT_EQ(rig.world->GetStore().GetInt("StartCells"), 1);

    // A second touch counts as another run even though the crowd is already running. The count
    // goes up before the event is built, which is why the first event says 1 and the second 2.
    rig.crowd->TouchToStart();
    ASSERT_EQ(sdk.Events().size(), 2u);
    EXPECT_EQ(sdk.Events()[0].name, "Level Start");
    EXPECT_EQ(sdk.Events()[0].parameters,
              (std::map<std::string, std::string>{{"Level Start", "level : 4 count : 1"}}));
    EXPECT_EQ(sdk.Events()[1].parameters.at("Level Start"), "level : 4 count : 2");
    // The proxy is static and holds a pointer to the local sdk, so it is detached before the test
    // returns.
    Tracking::TrackingProxy::SetSdk(nullptr);
}

// Three pinned members stand 1 left and 1.5 right of the centre on a track from -5 to 5. The
// centre can therefore go from -5 + 1 = -4 to 5 - 1.5 = 3.5, the limits the tests below rely on.
class CrowdSteeringTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.Step(3);
        rig.crowd->StartRun();
        PinMembers(rig, {{-1.0f, 1, 0}, {0.0f, 1, 0}, {1.5f, 1, 0}});
    }
    // The press gets a frame of its own, so it is taken as the start of the drag before a move
    // arrives.
    void Press(float x, float y = 500) {
        rig.Input().PushPointerDown({x, y});
        rig.Step();
    }
    // The centre closes half of the remaining gap per frame, so the number of frames decides how
    // near it gets to its target.
    void HoldAt(float x, float y = 500, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            rig.Input().PushPointerMove({x, y});
            rig.Step();
        }
    }
    float X() const { return rig.CenterPosition().x; }

    CrowdRig rig{RigOptions{.startCells = 3}};
};

TEST_F(CrowdSteeringTest, FullWidthDragHeadsForOneAndAHalfTrackWidthsAndHalvesTheGapEachFrame) {
    Press(100);
    EXPECT_EQ(X(), 0.0f);
    // Target 0 + 1.5 × 10 = 15, clamped where the rightmost member (1.5 right) meets the border.
    float expected = 0.0f;
    // The expected path is 1.75, 2.625, 3.0625 and so on, nearing 3.5 without passing it.
    for (int frame = 0; frame < 6; ++frame) {
        HoldAt(100 + 1080);
        expected += (3.5f - expected) * 0.5f;
        EXPECT_NEAR(X(), expected, 1e-4f) << "frame " << frame;
    }
    // A small drag inside the clamp goes to its own target: 1.5 × (108 / 1080) × 10 = 1.5 left.
    rig.Input().PushPointerUp({1180, 500});
    rig.Step();
    const float start = X();
    Press(500);
    // The target counts from where the centre stood at this press, not from the track's middle.
    // After 30 halvings the rest of the 1.5 units is far below the tolerance.
    HoldAt(392, 500, 30);
    EXPECT_NEAR(X(), start - 1.5f, 1e-3f);
}

TEST_F(CrowdSteeringTest, LeftClampStopsTheLeftmostMemberAtTheLeftBorder) {
    Press(1000);
    // The target is 0 - 15 = -15, which the clamp raises to -4.
    HoldAt(1000 - 1080, 500, 40);
    EXPECT_NEAR(X(), -4.0f, 1e-4f);
}

TEST_F(CrowdSteeringTest, ReleaseEndsTheDrag) {
    Press(300);
    // Three frames bring the centre to 3.5 × 7/8 = 3.0625, still short of 3.5, so a drag that
    // outlived the release would show as movement in the five steps below.
    HoldAt(600, 500, 3);
    rig.Input().PushPointerUp({600, 500});
    rig.Step();
    const float x = X();
    rig.Step(5);
    EXPECT_EQ(X(), x);
}

TEST_F(CrowdSteeringTest, PressWithinTenPixelsOfTheLeftEdgeNeverSteers) {
    Press(9);
    // The pointer is now far from the edge, but moves steer only after an accepted press.
    HoldAt(900, 500, 10);
    EXPECT_EQ(X(), 0.0f);
    rig.Input().PushPointerUp({900, 500});
    rig.Step();
    Press(10);
    HoldAt(900, 500, 10);
    EXPECT_GT(X(), 1.0f) << "10 pixels is already a press";
}

TEST_F(CrowdSteeringTest, NothingSteersWhileTheGameIsPaused) {
    Press(300);
    // A time scale of 0.1 already counts as paused; it need not be zero.
    rig.world->GetTime().timeScale = 0.1f;
    HoldAt(900, 500, 5);
    EXPECT_EQ(X(), 0.0f);
    rig.world->GetTime().timeScale = 1.0f;
    // The drag is still measured from 300, so 600 pixels give a target beyond the clamp and one
    // frame is enough to show movement.
    HoldAt(900, 500, 1);
    EXPECT_GT(X(), 0.0f) << "the press made before the pause still steers";
}

TEST(CrowdSteeringWideTest, CrowdWiderThanTheTrackGoesToLo) {
    CrowdRig rig(RigOptions{.leftBorder = -1.0f, .rightBorder = 1.0f, .startCells = 2});
    rig.Step(3);
    rig.crowd->StartRun();
    PinMembers(rig, {{-1.5f, 1, 0}, {1.5f, 1, 0}});
    rig.Input().PushPointerDown({500, 500});
    // No move is needed here: the press alone sets the target 0, and the clamp lifts it to lo.
    // When lo lies above hi, lo wins.
    rig.Step();
    // lo = -1 + 1.5 = 0.5 and hi = 1 - 1.5 = -0.5; the target 0 is below lo.
    EXPECT_NEAR(rig.CenterPosition().x, 0.25f, 1e-5f);
    // Half of the remaining gap again: 0.25 + (0.5 - 0.25) × 0.5 = 0.375.
    rig.Step();
    EXPECT_NEAR(rig.CenterPosition().x, 0.375f, 1e-5f);
}

// Five members are running and a finger is down at y = 500. Later moves keep x at 540, so the drag
// is purely vertical and steering plays no part.
class CrowdSwipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.Step(5);
        rig.crowd->StartRun();
        rig.Input().PushPointerDown({540, 500});
        rig.Step();
    }
    void HoldAt(float y) {
        rig.Input().PushPointerMove({540, y});
        rig.Step();
    }
    CrowdRig rig{RigOptions{.startCells = 5}};
};

TEST_F(CrowdSwipeTest, TenthOfTheScreenUpStacksAndDownFlattensAfterTheWallClockCooldown) {
    HoldAt(500 + 191);
    EXPECT_FALSE(rig.crowd->isTransformed) << "just under a tenth";
    // Exactly 192 pixels is enough, so the limit itself counts as a swipe.
    HoldAt(500 + 192);
    EXPECT_TRUE(rig.crowd->isTransformed);

    // The anchor is at 692 after the stack, so this is 192 pixels down: far enough to flatten, and
    // only the cooldown holds it back.
    HoldAt(500);
    EXPECT_TRUE(rig.crowd->isTransformed) << "within the 1 s cooldown";
    // Game time alone does not end the cooldown: it runs on the wall clock.
    for (int i = 0; i < 100; ++i) rig.world->Tick(CrowdRig::kFrame);
    EXPECT_TRUE(rig.crowd->isTransformed);
    rig.Clock().Advance(1.0);
    HoldAt(500);
    EXPECT_FALSE(rig.crowd->isTransformed);
}

TEST_F(CrowdSwipeTest, LongDragFiresAgainOnlyAfterFurtherTravel) {
    HoldAt(700);
    ASSERT_TRUE(rig.crowd->isTransformed);
    // With the cooldown over, travel alone decides whether the next move fires.
    rig.Clock().Advance(1.0);
    rig.crowd->isTransformed = false;  // so that a second stack would show
    // 50 pixels from the new anchor is too little, though measured from the press at 500 it would
    // be 250 and would fire.
    HoldAt(750);
    EXPECT_FALSE(rig.crowd->isTransformed) << "the anchor moved to 700 with the first swipe";
    HoldAt(700 + 192);
    EXPECT_TRUE(rig.crowd->isTransformed);
}

TEST(CrowdSwipeSmallTest, TwoMembersNeverSwipe) {
    CrowdRig rig(RigOptions{.startCells = 2});
    rig.Step(3);
    rig.crowd->StartRun();
    rig.Input().PushPointerDown({540, 500});
    rig.Step();
    // 1000 pixels is far beyond the swipe distance, so the crowd's size is what prevents the
    // stack.
    rig.Input().PushPointerMove({540, 1500});
    rig.Step();
    EXPECT_FALSE(rig.crowd->isTransformed);
}

TEST(CrowdPullTest, PullsTowardsTheCentreFourTimesHarderWhileFightingAndKeepsVerticalSpeed) {
    CrowdRig rig(RigOptions{.startCells = 2});
    rig.Step(3);
    auto members = rig.Members();
    // The member is 5 units from the centre, a 3-4-5 triangle, so the unit direction back is
    // (-0.6, -0.8) in x and z.
    members[0]->transform().SetLocalPosition({3, 0, 4});
    CrowdRig::Body(members[0])->SetVelocity({9, -2, 9});
    members[1]->transform().SetLocalPosition({0, 0, 5});
    CrowdRig::Body(members[1])->SetKinematic(true);
    CrowdRig::Body(members[1])->SetVelocity({1, 1, 1});

    struct Case {
        CrowdState state;
        float speed;
    };
    for (const Case& k : {Case{CrowdState::Ready, 6.0f}, Case{CrowdState::Running, 6.0f},
                          Case{CrowdState::Fighting, 24.0f}}) {
        rig.crowd->crowdState = k.state;
        // FixedUpdate is called directly, without a physics step, so gravity and movement cannot
        // alter the velocity or the offsets between cases. The pull replaces the horizontal
        // velocity instead of adding to it, so the 9s and the previous case leave no trace.
        rig.crowd->FixedUpdate();
        const Vector3 v = CrowdRig::Body(members[0])->GetVelocity();
        EXPECT_NEAR(v.x, -0.6f * k.speed, 1e-4f) << static_cast<int>(k.state);
        EXPECT_NEAR(v.z, -0.8f * k.speed, 1e-4f) << static_cast<int>(k.state);
        EXPECT_EQ(v.y, -2.0f);
        EXPECT_EQ(CrowdRig::Body(members[1])->GetVelocity(), Vector3(1, 1, 1))
            << "kinematic members are left alone";
    }
}

TEST(CrowdFightTest, WalksToTheFightCentreStopsWithinAFifthAndStaysFighting) {
    CrowdRig rig;
    rig.Step();
    // The walk is 5 units long on the ground plane; a height of 7 that was taken into account
    // would show in the centre's y.
    rig.crowd->Fight({3, 7, 4}, false);
    EXPECT_EQ(rig.ClipOf(rig.Members().front()), "Idle") << "no clip change asked";
    rig.Step(100);
    const Vector3 c = rig.CenterPosition();
    const float flat = std::hypot(c.x - 3, c.z - 4);
    EXPECT_LT(flat, 0.2f);
    EXPECT_EQ(c.y, 0.0f) << "the fight centre's height is not used";
    EXPECT_EQ(rig.crowd->crowdState, CrowdState::Fighting);
    rig.Step(20);
    // Exact equality: once within reach the centre stops completely and does not creep on or
    // circle the target.
    EXPECT_EQ(rig.CenterPosition(), c);

    rig.crowd->Fight({0, 0, 0}, true);
    EXPECT_EQ(rig.ClipOf(rig.Members().front()), "Fight");
    rig.crowd->SetReady();
    EXPECT_EQ(rig.crowd->crowdState, CrowdState::Ready);
    EXPECT_EQ(rig.ClipOf(rig.Members().front()), "Cheering");
}

TEST(CrowdResetTest, ClearsTheCrowdQuietlyAndPutsTheCentreBackAtTheStart) {
    CrowdRig rig(RigOptions{.startCells = 4});
    rig.Step(5);
    rig.crowd->StartRun();
    // Speeds, position and the stacked flag are moved away from their reset values first, so each
    // check below can fail.
    rig.crowd->runningSpeed = 7;
    rig.crowd->centripetalSpeed = 0.4f;
    rig.center->transform().SetPosition({2, 1.5f, 30});
    rig.crowd->TransformCrowdUp();
    // The handles are copied because the reset empties the list; each copy tests false once its
    // object is gone.
    std::vector<engine::Ref<engine::GameObject>> old(rig.crowd->members);
    // Taken after the members have joined, so a sound played by the reset or the step after it
    // would raise the count.
    const size_t sounds = rig.world->GetSubsystem<engine::SoundService>().GetPlayCount();

    rig.crowd->ResetCrowd();
    EXPECT_TRUE(rig.crowd->members.empty());
    EXPECT_FALSE(rig.crowd->isTransformed);
    // Only x and z return to the start; the centre keeps its height of 1.5.
    EXPECT_EQ(rig.CenterPosition(), Vector3(0, 1.5f, 0));
    EXPECT_EQ(rig.crowd->runningSpeed, 16.0f);
    EXPECT_EQ(rig.crowd->centripetalSpeed, 0.1f);
    EXPECT_EQ(rig.crowd->crowdState, CrowdState::Running) << "InitMembers sets the state, not the reset";
    // The handles are tested after a frame has passed, which gives requested destructions time to
    // take effect.
    rig.Step();
    for (const auto& m : old) EXPECT_FALSE(m) << "members are destroyed";
    EXPECT_EQ(rig.world->GetSubsystem<engine::SoundService>().GetPlayCount(), sounds);

    rig.crowd->InitMembers();
    EXPECT_EQ(rig.crowd->crowdState, CrowdState::Ready);
    EXPECT_EQ(rig.crowd->MemberCount(), 1) << "StartCells is 4, but the first member joins at once";
}

TEST(CrowdFreezeTest, FreezeYPosLocksHeightAndRotationOfCurrentMembersOnly) {
    CrowdRig rig(RigOptions{.startCells = 2});
    rig.Step(3);
    rig.crowd->FreezeYPos();
    for (auto* m : rig.Members()) {
        // x and z stay free, so the pull can still move a frozen member across the track.
        EXPECT_EQ(CrowdRig::Body(m)->GetConstraints(), engine::RigidbodyConstraints::FreezePositionY |
                                                           engine::RigidbodyConstraints::FreezeRotation);
    }
    // The newcomer is last in the list and has only the rotation lock, so a later joiner needs
    // another FreezeYPos call to have its height held.
    rig.crowd->IncreaseMember(1);
    EXPECT_EQ(CrowdRig::Body(rig.Members().back())->GetConstraints(),
              engine::RigidbodyConstraints::FreezeRotation);
}

}  // namespace
