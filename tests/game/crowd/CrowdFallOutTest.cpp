#include <gtest/gtest.h>

#include "game/opponents/BloodTunnel.h"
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
