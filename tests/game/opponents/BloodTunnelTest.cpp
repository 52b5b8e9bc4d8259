/*
 * Drives the tunnel opponent by reporting crowd members to it by hand and checks the count, the
 * progress bar, the win and the steering of members that entered. The fixture puts a HUD and a
 * runway edge in place, and MakeTunnel builds a tunnel with its own door animation. Most tests
 * call OnObjectEntered directly on the tunnel. The last one takes the longer route: an end trigger
 * stops the crowd and opens the door, and the door clip's event then sends the crowd in.
 */
#include "game/opponents/BloodTunnel.h"

#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorJson.h"
#include "engine/anim/AnimTypes.h"
#include "engine/content/TypeRegistry.h"
#include "engine/platform/ScopedLogCapture.h"
#include "engine/ui/ProgressBar.h"
#include "game/GameTypes.h"
#include "game/ui/RunningUi.h"
#include "tests/game/opponents/OpponentWorld.h"

namespace {

using Core::CrowdState;
using Core::Boss::BloodTunnel;

class BloodTunnelTest : public opponents_test::OpponentWorld {
protected:
    UI::RunningUi* hud = nullptr;
    engine::GameObject* runwayEdge = nullptr;

    void SetUp() override {
        OpponentWorld::SetUp();
        engine::GameObject* ui = world.CreateGameObject("Running UI");
        hud = ui->AddComponent<UI::RunningUi>();
        engine::GameObject* bar = world.CreateGameObject("Multiplier", &ui->transform());
        hud->normalBossProgressor = bar->AddComponent<engine::ui::ProgressBar>();
        hud->colorConfig = {engine::Color::White()};
        runwayEdge = world.CreateGameObject("Runway Left");
        hub->runwayLeftCollider = runwayEdge;
        Step();
    }

    /// A tunnel at z = 100 whose door opens in 0.5 s and then calls OnDoorOpened.
    BloodTunnel* MakeTunnel() {
        engine::GameObject* o = world.CreateGameObject("Tunnel Normal");
        o->transform().SetPosition({-6, 0, 100});
        // The door loops in Closed until the "Open Door" bool is set. The event time is a fraction
        // of the clip, so 1.0 on the 0.5 s Opening clip fires half a second after the door starts
        // to move.
        nlohmann::json door = {
            {"name", "Door"},
            {"parameters", {{{"name", "Open Door"}, {"type", "bool"}}}},
            {"states",
             {{{"name", "Closed"}, {"duration", 1.0}, {"loop", true}},
              {{"name", "Opening"}, {"duration", 0.5}, {"events", {{{"time", 1.0}, {"method", "OnDoorOpened"}}}}}}},
            {"transitions", {{{"from", "Closed"}, {"to", "Opening"}, {"conditions", {{{"bool", "Open Door"}}}}}}}};
        std::string error;
        auto controller = engine::AnimatorControllerFromJson(door, error);
        EXPECT_TRUE(controller) << error;
        o->AddComponent<engine::Animator>()->SetController(controller);
        auto* tunnel = o->AddComponent<BloodTunnel>();
        tunnel->tunnel = world.CreateGameObject("tunnel", &o->transform());
        tunnel->tunnelCenter = world.CreateGameObject("tunnelCenter", &o->transform());
        // Set after parenting and in world space, so the tunnel's own (-6, 0, 100) is not added to
        // it.
        tunnel->tunnelCenter->transform().SetPosition({-10, 1, 100});
        tunnel->entryPoint = world.CreateGameObject("entryPoint", &o->transform());
        tunnel->entryPoint->transform().SetPosition({-4, 0, 96});
        return tunnel;
    }
};

// Worked rewards: 7 × 1.35 = 9.45 gives 9, 20 × 2 gives 40 and 30 × 2.5 gives 75. A single member
// earns 1.05, rounded down to 1.
TEST_F(BloodTunnelTest, TheEntryThatEmptiesTheCrowdWinsTheRateTimesTheCount) {
    struct Case {
        int entered;
        int reward;
    };
    // floor(n × (n / 20 + 1)) in single precision.
    for (Case c : {Case{1, 1}, Case{7, 9}, Case{20, 40}, Case{30, 75}}) {
        SCOPED_TRACE(c.entered);
        // The flag is static and the previous case left it true, so it has to be cleared before
        // each win is tested.
        GameManager::IsGameOver = false;
        BloodTunnel* tunnel = MakeTunnel();
        SetCrowdSize(*crowd, c.entered);
        // Each entry takes the member out of the crowd, so Member(0) is a different one on every
        // pass and the loop ends with the crowd empty.
        while (crowd->MemberCount() > 0) {
            engine::GameObject& member = Member(0);
            tunnel->OnObjectEntered(member);
            EXPECT_EQ(member.transform().GetParent(), &tunnel->tunnel->transform());
            EXPECT_FALSE(member.GetComponent<engine::Rigidbody>()->useGravity);
            // Skipped after the last entry, because that is the one that ends the game.
            if (crowd->MemberCount() > 0) {
                EXPECT_FALSE(GameManager::IsGameOver);
            }
        }
        EXPECT_EQ(tunnel->EnteredCount(), c.entered);
        EXPECT_TRUE(GameManager::IsGameOver);
        // The two waits bracket the delay of the victory popup: nothing shows after 0.9 s, and it
        // is up by 1.1 s.
        StepSeconds(0.9);
        EXPECT_EQ(VictoryReward(), -1);
        StepSeconds(0.2);
        EXPECT_EQ(VictoryReward(), c.reward);
        // The popup and the tunnel must go before the next case, or its check for "no popup yet"
        // would find this one.
        Showing(UI::PopupManager::kVictoryPopup)->Hide(false);
        world.Destroy(&tunnel->gameObject());
        Step();
    }
}

TEST_F(BloodTunnelTest, EachMemberCountsOnceAndOnlyEntriesWin) {
    BloodTunnel* tunnel = MakeTunnel();
    SetCrowdSize(*crowd, 3);
    engine::GameObject& first = Member(0);
    engine::GameObject* enemy = world.CreateGameObject("Enemy member");

    tunnel->OnObjectEntered(first);
    tunnel->OnObjectEntered(first);  // left the volume and came back
    tunnel->OnObjectEntered(*enemy);  // not a member of the crowd
    EXPECT_EQ(tunnel->EnteredCount(), 1);
    // One entry out of the 20 in the reward formula fills a twentieth of the bar.
    EXPECT_EQ(hud->normalBossProgressor->GetTargetValue(), 1.0f / 20.0f);

    // The first member has left the crowd list, so this Member(0) is the second of the original
    // three.
    tunnel->OnObjectEntered(Member(0));
    EXPECT_EQ(tunnel->EnteredCount(), 2);
    // The last member dies on the way: the tunnel declares nothing.
    crowd->DecreaseMember(&Member(0));
    EXPECT_EQ(crowd->MemberCount(), 0);
    // The crowd is empty here, as it is after a win, but its last member was lost and did not
    // enter. An empty crowd alone must not end the game.
    Step();
    EXPECT_FALSE(GameManager::IsGameOver);
}

TEST_F(BloodTunnelTest, AMemberLostInTheStepItEntersIsNotCountedNorMovedAndWinsNothing) {
    BloodTunnel* tunnel = MakeTunnel();
    SetCrowdSize(*crowd, 2);
    tunnel->OnObjectEntered(Member(0));
    engine::GameObject& last = Member(0);
    engine::Transform* before = last.transform().GetParent();
    // Members are built without gravity. Turning it on here makes it visible if the tunnel
    // switches it off for a member it should ignore.
    last.GetComponent<engine::Rigidbody>()->useGravity = true;
    engine::ScopedLogCapture log(engine::LogLevel::Warning);

    // One physics step reports the last member to a hazard and then to the tunnel.
    crowd->DecreaseMember(&last);
    tunnel->OnObjectEntered(last);
    EXPECT_EQ(last.transform().GetParent(), before);
    EXPECT_TRUE(last.GetComponent<engine::Rigidbody>()->useGravity);
    EXPECT_EQ(tunnel->EnteredCount(), 1);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // log.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u) << log.Lines().front().text;

    // Longer than the delay of about one second before a victory popup, so a win declared by
    // mistake would show by now.
    StepSeconds(1.2);
    EXPECT_EQ(VictoryReward(), -1);
    EXPECT_FALSE(GameManager::IsGameOver);
}

TEST_F(BloodTunnelTest, EnteredMembersFlowTowardsNegativeXOntoTheTunnelAxis) {
    BloodTunnel* tunnel = MakeTunnel();
    // A second member stays behind, so this entry does not empty the crowd and end the game.
    SetCrowdSize(*crowd, 2);
    engine::GameObject& member = Member(0);
    tunnel->OnObjectEntered(member);
    // Straight above the axis: pulled down onto it at 1 while the flow carries it along -x at 1.
    member.transform().SetPosition(tunnel->tunnelCenter->transform().GetPosition() + engine::Vector3(0, 2, 0));
    Step();
    const engine::Vector3 v = member.GetComponent<engine::Rigidbody>()->GetVelocity();
    // The pull has a fixed speed: 2 units off the axis still gives 1 downwards. There is no offset
    // along z, so that part stays zero.
    EXPECT_NEAR(v.x, -1.0f, 1e-4f);
    EXPECT_NEAR(v.y, -1.0f, 1e-4f);
    EXPECT_NEAR(v.z, 0.0f, 1e-4f);
}

TEST_F(BloodTunnelTest, TheEndTriggerStopsTheCrowdOpensTheDoorAndTheCrowdIsDrawnIn) {
    engine::content::TypeRegistry registry;
    RegisterOpponentTypes(registry);
    // Clip events carry only a method name. The dispatcher looks it up in the registry, which is
    // how the end of the door clip reaches OnDoorOpened.
    world.GetSubsystem<engine::AnimatorSystem>().SetEventDispatcher(engine::MakeRegisteredMethodDispatcher(registry));
    BloodTunnel* tunnel = MakeTunnel();
    auto* end = world.CreateGameObject("End Trigger")->AddComponent<Core::Detect::EndTrigger>();
    end->bloodTunnel = tunnel;
    SetCrowdSize(*crowd, 4);
    crowd->crowdState = CrowdState::Running;
    // Both speeds start away from the values expected later (7 and 0.4), so the checks below can
    // only pass if the tunnel changes them.
    crowd->runningSpeed = 16.0f;
    crowd->centripetalSpeed = 0.1f;

    end->OnObjectEntered(Member(0));
    // No Step has run since the trigger was entered, so these four effects happen inside the call
    // itself.
    EXPECT_EQ(crowd->crowdState, CrowdState::Ready);
    EXPECT_TRUE(tunnel->GetComponent<engine::Animator>()->GetBool("Open Door"));
    EXPECT_TRUE(hud->normalBossProgressor->gameObject().IsActiveSelf());
    EXPECT_FALSE(runwayEdge->IsActiveSelf());

    // The door opens over 0.5 s; its last frame sends the crowd to the entry point.
    StepSeconds(0.4);
    EXPECT_EQ(crowd->crowdState, CrowdState::Ready);
    StepSeconds(0.2);
    EXPECT_EQ(crowd->crowdState, CrowdState::Fighting);
    EXPECT_EQ(crowd->FightCenter(), tunnel->entryPoint->transform().GetPosition());
    EXPECT_FLOAT_EQ(crowd->runningSpeed, 7.0f);
    // The door opened at about 0.5 s. The stronger pull is still off at 3.9 s and on at 4.2 s, so
    // it starts roughly 3.5 s after the door event.
    StepSeconds(3.3);
    EXPECT_FLOAT_EQ(crowd->centripetalSpeed, 0.1f);
    StepSeconds(0.3);
    EXPECT_FLOAT_EQ(crowd->centripetalSpeed, 0.4f);
}

}  // namespace
