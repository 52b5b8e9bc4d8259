#include <gtest/gtest.h>

#include <string>

#include "engine/physics/Rigidbody.h"
#include "game/opponents/BloodTunnel.h"
#include "game/opponents/ResourcesHub.h"
#include "game/ui/PopupManager.h"
#include "tests/game/crowd/CrowdTestRig.h"

using cellstorm::test::CrowdRig;
using cellstorm::test::RigOptions;

namespace {

struct FallOutCase {
    const char* name;
    bool tunnelHoldsMembers;
    bool expectVictory;
};

class CrowdFallOut : public ::testing::TestWithParam<FallOutCase> {};

}  // namespace

// Members that leave the track (no ground under them here) are lost once they drop below the
// fall-out height, so a level can always end: in the tunnel with the members it holds, elsewhere
// as a defeat.
TEST_P(CrowdFallOut, AFallenCrowdEndsTheLevel) {
    const FallOutCase& c = GetParam();
    RigOptions options;
    options.ground = false;
    options.startCells = 3;
    CrowdRig rig(options);
    std::vector<std::pair<bool, int>> ends;
    UI::PopupManager::LevelEndListener = [&](bool victory, int reward) { ends.emplace_back(victory, reward); };
    rig.world->CreateGameObject("Popup Manager")->AddComponent<UI::PopupManager>();
    if (c.tunnelHoldsMembers) {
        engine::GameObject* tunnelObject = rig.world->CreateGameObject("Tunnel");
        auto* tunnel = tunnelObject->AddComponent<Core::Boss::BloodTunnel>();
        engine::GameObject* inside = rig.world->CreateGameObject("Inside", &tunnelObject->transform());
        tunnel->tunnel = inside;
        rig.world->CreateGameObject("Entered", &inside->transform());
    }
    rig.Step(5);
    ASSERT_EQ(rig.crowd->MemberCount(), 3);
    EXPECT_TRUE(ends.empty());

    rig.StepSeconds(4.0);  // free fall passes -25 after about 2.3 s
    EXPECT_EQ(rig.crowd->MemberCount(), 0);
    ASSERT_EQ(ends.size(), 1u) << c.name;
    EXPECT_EQ(ends[0].first, c.expectVictory) << c.name;
    if (c.expectVictory) {
        EXPECT_EQ(ends[0].second, 1) << "one member inside pays floor(1.05)";
    }
    UI::PopupManager::LevelEndListener = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Table, CrowdFallOut,
                         ::testing::Values(FallOutCase{"on the track", false, false},
                                           FallOutCase{"at the tunnel", true, true}),
                         [](const auto& info) { return info.param.tunnelHoldsMembers ? "AtTheTunnel" : "OnTheTrack"; });

// A member flung high above the track (here held there, as a boss fight's frozen height holds it)
// is lost as well; otherwise a fight that cannot reach it would never end.
TEST(CrowdFlyOut, AMemberFarAboveTheTrackIsLost) {
    RigOptions options;
    options.startCells = 3;
    CrowdRig rig(options);
    rig.Step(5);
    ASSERT_EQ(rig.crowd->MemberCount(), 3);
    engine::GameObject* flung = rig.crowd->members.back().Get();
    ASSERT_NE(flung, nullptr);
    auto* body = flung->GetComponent<engine::Rigidbody>();
    ASSERT_NE(body, nullptr);
    body->SetConstraints(body->GetConstraints() | engine::RigidbodyConstraints::FreezePositionY);
    rig.crowd->isTransformed = true;  // high, but where a stack's members may stand
    flung->transform().SetPosition({0, Core::Crowd::kFlyOutHeight - 1.0f, 0});
    rig.Step(3);
    EXPECT_EQ(rig.crowd->MemberCount(), 3) << "below the limit it still counts";
    flung->transform().SetPosition({0, Core::Crowd::kFlyOutHeight + 1.0f, 0});
    rig.Step(3);
    EXPECT_EQ(rig.crowd->MemberCount(), 2);
}

// Members lost from the middle of the list: the same step keeps the others in their order and pulls
// each of them towards the centre at the pull's speed, and pulls none of the lost.
TEST(CrowdFlyOut, MembersLostMidListLeaveTheRestInOrderAndPulled) {
    RigOptions options;
    options.startCells = 5;
    CrowdRig rig(options);
    rig.Step(5);
    const std::vector<engine::GameObject*> before = rig.Members();
    ASSERT_EQ(before.size(), 5u);
    const engine::Vector3 c = rig.CenterPosition();
    const engine::Vector3 offsets[5] = {{2, 0, 0}, {0, 0, 0}, {-3, 0, 1}, {0, 0, 0}, {0, 0, -4}};
    for (std::size_t i = 0; i < before.size(); ++i) {
        engine::Rigidbody* body = CrowdRig::Body(before[i]);
        ASSERT_NE(body, nullptr);
        body->SetKinematic(false);
        body->SetVelocity({0.0f, 0.0f, 0.0f});
        before[i]->transform().SetPosition({c.x + offsets[i].x, 0.5f, c.z + offsets[i].z});
    }
    for (std::size_t lost : {1u, 3u}) {
        before[lost]->transform().SetPosition({c.x + 1.0f, Core::Crowd::kFlyOutHeight + 1.0f, c.z});
    }
    rig.crowd->FixedUpdate();

    const std::vector<engine::GameObject*> kept = {before[0], before[2], before[4]};
    EXPECT_EQ(rig.Members(), kept);
    const float speed = rig.crowd->runningSpeed * rig.crowd->centripetalSpeed;
    for (std::size_t i : {0u, 2u, 4u}) {
        const engine::Vector3 v = CrowdRig::Body(before[i])->GetVelocity();
        const engine::Vector3 to = glm::normalize(c - before[i]->transform().GetPosition());
        EXPECT_NEAR(v.x, to.x * speed, 1e-3f) << "member " << i;
        EXPECT_NEAR(v.z, to.z * speed, 1e-3f) << "member " << i;
    }
    for (std::size_t lost : {1u, 3u}) {
        EXPECT_TRUE(before[lost]->IsDestroyRequested()) << "member " << lost;
        const engine::Vector3 v = CrowdRig::Body(before[lost])->GetVelocity();
        EXPECT_EQ(v, engine::Vector3(0.0f)) << "member " << lost;
    }
}

// A member of a flat crowd in a fight that has been pressed up onto something (a side wall, a boss)
// is lost; members of a stacked crowd stand that high by right, and a crowd that only runs keeps
// its members wherever the physics puts them.
TEST(CrowdFlyOut, AFightingFlatCrowdsMemberUpOnAWallIsLost) {
    RigOptions options;
    options.startCells = 3;
    CrowdRig rig(options);
    rig.Step(5);
    engine::GameObject* climber = rig.crowd->members.back().Get();
    ASSERT_NE(climber, nullptr);
    auto* body = climber->GetComponent<engine::Rigidbody>();
    body->SetConstraints(body->GetConstraints() | engine::RigidbodyConstraints::FreezePositionY);
    climber->transform().SetPosition({0, Core::Crowd::kClimbedOutHeight + 1.0f, 0});
    rig.Step(3);
    EXPECT_EQ(rig.crowd->MemberCount(), 3) << "not in a fight";
    rig.crowd->Fight(rig.crowd->playerCenter->transform().GetPosition(), false);
    rig.crowd->isTransformed = true;
    rig.Step(3);
    EXPECT_EQ(rig.crowd->MemberCount(), 3) << "in a stack it is a member of an upper layer";
    rig.crowd->isTransformed = false;
    rig.Step(3);
    EXPECT_EQ(rig.crowd->MemberCount(), 2);
}

// A member of a fighting crowd beyond a side wall stands where no fight reaches it: lost. On the
// left that holds for a member a boss fight holds at its height while the runway's wall stands:
// free, it falls and the fall-out height takes it; once the tunnel has opened the wall, the members
// beyond it are on their way into the tunnel.
struct BeyondTheWallCase {
    const char* name;
    bool right;
    bool heightFrozen;
    bool leftWallOpen;
    bool lost;
};

class CrowdBeyondTheWall : public ::testing::TestWithParam<BeyondTheWallCase> {};

TEST_P(CrowdBeyondTheWall, AFightingMemberOutsideAStandingWallIsLost) {
    const BeyondTheWallCase& c = GetParam();
    RigOptions options;
    options.startCells = 3;
    CrowdRig rig(options);
    if (c.leftWallOpen) {
        auto* hub = rig.world->CreateGameObject("Resources Hub")->AddComponent<ResourcesHub>();
        engine::GameObject* wall = rig.world->CreateGameObject("Runway Left Collider");
        hub->runwayLeftCollider = wall;
        wall->SetActive(false);
    }
    rig.Step(5);
    engine::GameObject* outside = rig.crowd->members.back().Get();
    ASSERT_NE(outside, nullptr);
    auto* body = outside->GetComponent<engine::Rigidbody>();
    engine::RigidbodyConstraints held = engine::RigidbodyConstraints::FreezePositionX;
    if (c.heightFrozen) held = held | engine::RigidbodyConstraints::FreezePositionY;
    body->SetConstraints(body->GetConstraints() | held);
    rig.crowd->Fight(rig.crowd->playerCenter->transform().GetPosition(), false);
    auto place = [&](float beyond) {
        const float x = c.right ? rig.crowd->RightBorderX() + beyond : rig.crowd->LeftBorderX() - beyond;
        outside->transform().SetPosition({x, 0, 0});
    };
    place(Core::Crowd::kBeyondTheWall - 0.5f);
    rig.Step(3);
    EXPECT_EQ(rig.crowd->MemberCount(), 3)
        << c.name << ": between the border and the wall it is on the track";
    place(Core::Crowd::kBeyondTheWall + 0.5f);
    rig.Step(3);
    EXPECT_EQ(rig.crowd->MemberCount(), c.lost ? 2 : 3) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CrowdBeyondTheWall,
    ::testing::Values(BeyondTheWallCase{"right wall", true, false, false, true},
                      BeyondTheWallCase{"left wall, height held", false, true, false, true},
                      BeyondTheWallCase{"left wall, height free", false, false, false, false},
                      BeyondTheWallCase{"left wall opened for the tunnel", false, true, true, false}),
    [](const auto& info) {
        return std::string(info.param.right ? "Right" : "Left") +
               (info.param.heightFrozen ? "Held" : "Free") +
               (info.param.leftWallOpen ? "Opened" : "Standing");
    });

// A member that went over an edge just as a boss fight froze its height hangs below the track: lost.
TEST(CrowdFlyOut, AMemberFrozenInMidFallInAFightIsLost) {
    RigOptions options;
    options.startCells = 3;
    CrowdRig rig(options);
    rig.Step(5);
    engine::GameObject* hanging = rig.crowd->members.back().Get();
    ASSERT_NE(hanging, nullptr);
    auto* body = hanging->GetComponent<engine::Rigidbody>();
    body->SetConstraints(body->GetConstraints() | engine::RigidbodyConstraints::FreezePositionY);
    hanging->transform().SetPosition({0, Core::Crowd::kOverTheEdgeDepth - 1.0f, 0});
    rig.Step(3);
    EXPECT_EQ(rig.crowd->MemberCount(), 3) << "not in a fight";
    rig.crowd->Fight(rig.crowd->playerCenter->transform().GetPosition(), false);
    rig.Step(3);
    EXPECT_EQ(rig.crowd->MemberCount(), 2);
}
