/*
 * Tests the boss fight, in which each attack trades boss life for crowd members, and what follows
 * when either side runs out. The fixture supplies a life bar, a fight centre and a building.
 * MakeBoss stores the life in a level, wires the boss while it is inactive and then wakes it.
 * Tests call Fight and Attack themselves, after moving the members into reach, instead of waiting
 * for animation to do it. Later tests cover the walk to the fight centre and the germ, a boss with
 * a second animator that has to follow the fight and report the death.
 */
#include "game/opponents/Boss.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorJson.h"
#include "engine/anim/AnimTypes.h"
#include "engine/content/TypeRegistry.h"
#include "engine/ui/ProgressBar.h"
#include "game/GameTypes.h"
#include "game/level/LevelManager.h"
#include "tests/game/opponents/OpponentWorld.h"

namespace {

using Core::CrowdState;
using Core::Boss::Boss;
using Core::Boss::BuildingAnimCtrl;
using Core::Boss::Germ;
using Core::Boss::GermPatch;

// Idle by default; "Attack" and "Idle" triggers switch from any state; "Boss Die" plays once and
// its end calls `dieEvent` (BossDie, or OnBossDieEventHandler on a germ's second controller).
std::shared_ptr<const engine::AnimatorControllerDef> BossController(const std::string& dieEvent) {
    // No transition leads to "Boss Die", so the code under test has to play that state by name.
    // Event time 1.0 is the end of the clip, 0.6 s after it starts.
    nlohmann::json json = {
        {"name", "Boss"},
        {"defaultState", "Idle"},
        {"parameters", {{{"name", "Attack"}, {"type", "trigger"}}, {{"name", "Idle"}, {"type", "trigger"}}}},
        {"states",
         {{{"name", "Idle"}, {"duration", 1.0}, {"loop", true}},
          {{"name", "Attack"}, {"duration", 0.5}, {"loop", true}},
          {{"name", "Boss Die"}, {"duration", 0.6}, {"events", {{{"time", 1.0}, {"method", dieEvent}}}}}}},
        {"transitions",
         {{{"from", "any"}, {"to", "Attack"}, {"conditions", {{{"trigger", "Attack"}}}}},
          {{"from", "any"}, {"to", "Idle"}, {"conditions", {{{"trigger", "Idle"}}}}}}}};
    std::string error;
    auto def = engine::AnimatorControllerFromJson(json, error);
    EXPECT_TRUE(def) << error;
    return def;
}

class BossTest : public opponents_test::OpponentWorld {
protected:
    engine::GameObject* centre = nullptr;
    BuildingAnimCtrl* building = nullptr;
    engine::Animator* buildingAnimator = nullptr;

    void SetUp() override {
        OpponentWorld::SetUp();
        hub->bossLifeProgressor = MakeTemplate("Life Bar", [](engine::GameObject& o) {
            auto* bar = o.AddComponent<engine::ui::ProgressBar>();
            // Starts empty, so a full bar at the beginning of a fight shows that the boss filled
            // it.
            bar->value = 0.0f;
            o.AddComponent<UI::Indicator::BossLifeIndicator>()->progressor = bar;
        });
        centre = world.CreateGameObject("Fight Center");
        engine::GameObject* house = world.CreateGameObject("Building");
        buildingAnimator = house->AddComponent<engine::Animator>();
        std::string error;
        // There is one state and no transition: the tests only read the "Start" bool, and setting
        // it moves nothing here.
        buildingAnimator->SetController(engine::AnimatorControllerFromJson(
            {{"name", "Building"},
             {"parameters", {{{"name", "Start"}, {"type", "bool"}}}},
             {"states", {{{"name", "Still"}, {"duration", 1.0}, {"loop", true}}}}},
            error));
        building = house->AddComponent<BuildingAnimCtrl>();
        building->cameraPos = world.CreateGameObject("Camera Pos", &house->transform());
        building->animatorList = {buildingAnimator};
    }

    // The level is the only way the life value reaches the boss, which takes no life as a
    // parameter of its own.
    void SetBossLife(int life) {
        auto level = std::make_shared<Core::Level>();
        level->bossLife = life;
        engine::GameObject* o = world.CreateGameObject("Level Manager");
        auto* manager = o->AddComponent<Core::LevelManager>();
        manager->blockContainer = world.CreateGameObject("Blocks");
        manager->levels = {level};
        manager->currentLevel = level;
    }

    /// A boss of kind T whose body is its own object, at `pos`; fields are set before it wakes.
    template <class T = Boss>
    T* MakeBoss(int life, engine::Vector3 pos = {0, 0, 0}) {
        // Must come before the boss wakes, so that a current level with this life is already
        // there.
        SetBossLife(life);
        engine::GameObject* o = world.CreateGameObject("Boss");
        o->SetActive(false);
        o->transform().SetPosition(pos);
        auto* animator = o->AddComponent<engine::Animator>();
        animator->SetController(BossController("BossDie"));
        T* boss = o->AddComponent<T>();
        boss->rb = o->AddComponent<engine::Rigidbody>();
        boss->animator = animator;
        boss->fightCenter = centre;
        boss->buildingAnimCtrl = building;
        o->SetActive(true);
        Step();
        return boss;
    }

    // Reads the value the bar is heading for, so the checks do not depend on how far the display
    // has moved.
    float Bar(const Boss& boss) { return boss.LifeIndicator()->progressor->GetTargetValue(); }
};

// One attack takes up to 20 members, each worth one point of life. The bar drops at once by the
// number chosen: from 50 it shows 30/50 = 0.6. In the last attack of the second case 20 are chosen
// against a life of 10, so the bar shows 0 while only 10 members are lost.
TEST_F(BossTest, LifeTradesForMembersOneForOneUntilOneSideIsGone) {
    struct Swing {
        float bar;  // shown at the start of the attack
        int life;   // after it
        int crowd;  // after it
    };
    struct Case {
        int crowdSize;
        std::vector<Swing> swings;
        bool bossDies;
    };
    const Case cases[] = {
        // 30 against 50: two attacks empty the crowd with the boss at 20.
        {30, {{0.6f, 30, 10}, {0.4f, 20, 0}}, false},
        // 70 against 50: the third attack chooses 20 but the boss dies after 10, so 20 survive.
        {70, {{0.6f, 30, 50}, {0.2f, 10, 30}, {0.0f, 0, 20}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crowdSize);
        // The flag is static, and the first case ends in defeat, so it would still be true in the
        // second.
        GameManager::IsGameOver = false;
        Boss* boss = MakeBoss(50);
        ASSERT_NE(boss->LifeIndicator(), nullptr);
        EXPECT_FLOAT_EQ(Bar(*boss), 1.0f);
        SetCrowdSize(*crowd, c.crowdSize);
        boss->Fight();
        for (const Swing& s : c.swings) {
            // Repeated before every attack, since the Step at the end of the loop lets the members
            // move. The attack finds its targets with a physics query, so they must be in reach
            // and synchronised.
            GatherMembersAt(boss->transform().GetPosition());
            boss->Attack();
            EXPECT_FLOAT_EQ(Bar(*boss), s.bar);
            EXPECT_EQ(boss->Life(), s.life);
            EXPECT_EQ(crowd->MemberCount(), s.crowd);
            Step();
        }
        // The state stays Fighting whichever side lost; only the animation and the game-over flag
        // tell the outcomes apart.
        EXPECT_EQ(boss->State(), CrowdState::Fighting);
        if (c.bossDies) {
            EXPECT_EQ(boss->animator->GetCurrentStateName(), "Boss Die");
            EXPECT_FALSE(GameManager::IsGameOver);  // the victory waits for the end of the death clip
            // Called by hand here in place of the clip's event. The germ test below goes through
            // the event itself.
            boss->BossDie();
            EXPECT_FALSE(boss->gameObject().IsActiveSelf());
            // The death puts one building camera under cameraPos and switches it on, although its
            // template is inactive.
            ASSERT_EQ(building->cameraPos->transform().GetChildCount(), 1);
            EXPECT_TRUE(building->cameraPos->transform().GetChild(0)->gameObject().IsActiveSelf());
            // Times count from BossDie: the building starts between 1.9 and 2.1 s, and the popup
            // comes between 4.7 and 5.1 s.
            StepSeconds(1.9);
            EXPECT_FALSE(buildingAnimator->GetBool("Start"));
            StepSeconds(0.2);
            EXPECT_TRUE(buildingAnimator->GetBool("Start"));
            StepSeconds(2.6);
            EXPECT_EQ(VictoryReward(), -1);
            StepSeconds(0.4);
            // 20 members survived, and the reward is 2020. The germ test ends with 2 survivors and
            // 2002, so both fit 2000 plus the survivors.
            EXPECT_EQ(VictoryReward(), 2020);
            Showing(UI::PopupManager::kVictoryPopup)->Hide(false);
        } else {
            EXPECT_EQ(boss->animator->GetCurrentStateName(), "Idle");
            EXPECT_TRUE(GameManager::IsGameOver);
            StepSeconds(0.9);
            EXPECT_EQ(Showing(UI::PopupManager::kDefeatPopup), nullptr);
            StepSeconds(0.2);
            ASSERT_NE(Showing(UI::PopupManager::kDefeatPopup), nullptr);
            Showing(UI::PopupManager::kDefeatPopup)->Hide(false);
        }
        // Clears the boss and the remaining members, so the next case starts with its own boss and
        // an exact crowd size.
        world.Destroy(&boss->gameObject());
        SetCrowdSize(*crowd, 0);
    }
}

TEST_F(BossTest, AnAttackTakesOnlyPlayerTaggedObjectsWithinItsRadius) {
    Boss* boss = MakeBoss(50, {10, 0, 10});
    SetCrowdSize(*crowd, 6);
    const engine::Vector3 at = boss->transform().GetPosition();
    // Members at 6 units are missed and those at 3 units below are hit, so the test pins the reach
    // only to somewhere between the two.
    GatherMembersAt(at + engine::Vector3(0, 0, 6));  // everyone well out of reach
    boss->Fight();
    boss->Attack();
    // An attack that finds nobody costs neither side anything and leaves the bar full.
    EXPECT_EQ(boss->Life(), 50);
    EXPECT_EQ(crowd->MemberCount(), 6);
    EXPECT_FLOAT_EQ(Bar(*boss), 1.0f);

    // Two members in reach, and an untagged object (a member in transparent mode) beside them.
    Member(0).transform().SetPosition(at + engine::Vector3(2, 0, 0));
    Member(1).transform().SetPosition(at + engine::Vector3(0, 0, -3));
    engine::GameObject* untagged = world.CreateGameObject("Transparent");
    untagged->AddComponent<engine::SphereCollider>()->radius = 0.3f;
    // Placed right at the boss, closer than either member, so only the missing tag can spare it.
    untagged->transform().SetPosition(at);
    // The objects were moved directly, and the attack's query would still see them at their old
    // places without this.
    world.GetSubsystem<engine::PhysicsWorld>().SyncTransforms();
    // Taken before the attack, because removing members shifts the indices that Member uses.
    engine::GameObject* near0 = &Member(0);
    engine::GameObject* near1 = &Member(1);
    boss->Attack();
    EXPECT_EQ(boss->Life(), 48);
    EXPECT_EQ(crowd->MemberCount(), 4);
    // Destruction is only requested during the attack and carried out later, so the objects can
    // still be asked here, before the next Step.
    EXPECT_TRUE(near0->IsDestroyRequested() && near1->IsDestroyRequested());
    EXPECT_FALSE(untagged->IsDestroyRequested());
}

TEST_F(BossTest, TheTriggerSendsTheCrowdAndTheBossWalksToTheFightCentre) {
    centre->transform().SetPosition({0, 0, 10});
    Boss* boss = MakeBoss(50, {0, 0, 0});
    EXPECT_FLOAT_EQ(boss->animator->speed, 0.4f);  // idling slowed before the fight
    SetCrowdSize(*crowd, 5);
    auto* trigger = world.CreateGameObject("Boss Trigger")->AddComponent<Core::Detect::BossTrigger>();
    trigger->attachedBoss = boss;

    trigger->OnObjectEntered(Member(0));
    EXPECT_EQ(crowd->crowdState, CrowdState::Fighting);
    EXPECT_EQ(crowd->FightCenter(), engine::Vector3(0, 0, 10));
    EXPECT_EQ(boss->State(), CrowdState::Running);
    EXPECT_FLOAT_EQ(boss->animator->speed, 1.0f);
    EXPECT_TRUE(boss->rb->isKinematic);

    // 9.8 units at 4 units a second.
    StepSeconds(2.4);
    EXPECT_EQ(boss->State(), CrowdState::Running);
    StepSeconds(0.1);
    EXPECT_EQ(boss->State(), CrowdState::Fighting);
    EXPECT_NEAR(boss->transform().GetPosition().z, 9.8f, 0.1f);
    EXPECT_EQ(boss->animator->GetCurrentStateName(), "Attack");
    const engine::Vector3 arrived = boss->transform().GetPosition();
    StepSeconds(1.0);
    EXPECT_EQ(boss->transform().GetPosition(), arrived);  // the walk is over
}

TEST_F(BossTest, AGermDiesOnItsSecondControllerWhichReportsTheEnd) {
    // Clip events call registered methods by name, as content binds them.
    engine::content::TypeRegistry registry;
    RegisterOpponentTypes(registry);
    world.GetSubsystem<engine::AnimatorSystem>().SetEventDispatcher(engine::MakeRegisteredMethodDispatcher(registry));

    // With a life of 1 a single member is enough to kill it, so 2 of the 3 survive for the reward.
    Germ* germ = MakeBoss<Germ>(1);
    engine::GameObject* second = world.CreateGameObject("Second Body", &germ->transform());
    auto* animator2 = second->AddComponent<engine::Animator>();
    animator2->SetController(BossController("OnBossDieEventHandler"));
    // GermPatch sits on the same object as the second animator, where the clip event is raised,
    // and holds the germ to pass it on to.
    second->AddComponent<GermPatch>()->germ = germ;
    germ->animator2 = animator2;
    SetCrowdSize(*crowd, 3);

    germ->Fight();
    // Both animators take the switch to Attack only when they are updated, so a Step is needed
    // before reading the state.
    Step();
    EXPECT_EQ(germ->animator->GetCurrentStateName(), "Attack");
    EXPECT_EQ(animator2->GetCurrentStateName(), "Attack");

    GatherMembersAt(germ->transform().GetPosition());
    germ->Attack();
    EXPECT_EQ(germ->Life(), 0);
    EXPECT_EQ(crowd->MemberCount(), 2);
    EXPECT_EQ(germ->animator->GetCurrentStateName(), "Attack");  // keeps its last state
    // Already in the death state without a Step, so it was played directly and not through a
    // trigger.
    EXPECT_EQ(animator2->GetCurrentStateName(), "Boss Die");
    EXPECT_TRUE(germ->gameObject().IsActiveSelf());

    // The end of the death clip on the second controller reaches BossDie through GermPatch.
    StepSeconds(0.7);
    EXPECT_FALSE(germ->gameObject().IsActiveSelf());
    EXPECT_TRUE(GameManager::IsGameOver);
    // About 5.1 s have then passed since BossDie, enough for the building sequence and the popup
    // after it.
    StepSeconds(5.0);
    EXPECT_EQ(VictoryReward(), 2002);
}

TEST_F(BossTest, AReviveMakesAGermAttackOnBothControllers) {
    Germ* germ = MakeBoss<Germ>(50);
    auto* animator2 = world.CreateGameObject("Second Body", &germ->transform())->AddComponent<engine::Animator>();
    animator2->SetController(BossController("OnBossDieEventHandler"));
    germ->animator2 = animator2;
    germ->Fight();
    Step();
    // Idle goes through the triggers of both controllers, and the Step after it lets them switch.
    germ->SetIdleState();  // the crowd ran out
    Step();
    EXPECT_EQ(germ->animator->GetCurrentStateName(), "Idle");
    EXPECT_EQ(animator2->GetCurrentStateName(), "Idle");

    // The checks on either side of the Step tell the two routes apart: the second animator is
    // switched directly, while the first waits for its next update.
    germ->ReAttack();
    EXPECT_EQ(animator2->GetCurrentStateName(), "Attack");  // at once
    Step();
    EXPECT_EQ(germ->animator->GetCurrentStateName(), "Attack");  // through its trigger
}

}  // namespace
