/*
 * Tests the fight between the player's crowd and an enemy crowd, in which one touch removes one
 * member from each side. The fixture provides a burst effect, and MakeEnemyCrowd builds a crowd
 * that spawns its members over several Steps, so tests wait for the full number before they act.
 * Contacts are reported by calling OnTouched on an enemy. The tests then read both crowd sizes,
 * the count label, the bursts and the state in which the fight leaves the player's crowd.
 */
#include "game/opponents/EnemyCrowd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fx/ParticleSystem.h"
#include "engine/render/Material.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "tests/game/opponents/OpponentWorld.h"

namespace {

using Core::CrowdState;
using Core::Enemy;
using Core::EnemyCrowd;
using UI::Indicator::EnemyCrowdIndicator;

class EnemyCrowdTest : public opponents_test::OpponentWorld {
protected:
    void SetUp() override {
        OpponentWorld::SetUp();
        // A burst with a particle effect on its root and on its first child, as the hub colours them.
        hub->enemyDestroyVFX = MakeTemplate("Enemy Burst", [](engine::GameObject& o) {
            // The template is inactive, so what the tests find as active bursts has been spawned
            // and switched on by the code under test.
            o.SetActive(false);
            o.AddComponent<engine::ParticleSystem>();
            o.GetWorld().CreateGameObject("Sparks", &o.transform())->AddComponent<engine::ParticleSystem>();
        });
    }

    /// An enemy crowd of `amount` members standing at `pos`.
    EnemyCrowd* MakeEnemyCrowd(int amount, engine::Vector3 pos, engine::Material* material = nullptr) {
        engine::GameObject* o = world.CreateGameObject("Enemy Crowd");
        o->transform().SetPosition(pos);
        auto* enemies = o->AddComponent<EnemyCrowd>();
        // These fields are filled in after the component is added, which works because the members
        // are spawned in later Steps. The crowd's object is also the container of its members.
        enemies->crowdAmount = amount;
        enemies->playerContainer = o;
        enemies->baseMaterial = material;
        enemies->playerTemplate = MakeTemplate("Enemy", [](engine::GameObject& m) {
            m.SetActive(false);
            m.AddComponent<Enemy>();
            m.AddComponent<engine::SphereCollider>()->radius = 0.3f;
            m.AddComponent<engine::Rigidbody>()->useGravity = false;
        });
        enemies->indicator = MakeTemplate("Count Label", [](engine::GameObject& label) {
            label.AddComponent<engine::ui::Canvas>()->renderMode = engine::ui::RenderMode::WorldSpace;
            label.AddComponent<engine::ui::RectTransform>();
            auto* counter = label.AddComponent<EnemyCrowdIndicator>();
            engine::GameObject* text = label.GetWorld().CreateGameObject("Amount", &label.transform());
            counter->amountText = text->AddComponent<engine::ui::Text>();
        });
        return enemies;
    }

    // One member appears per Step, so n members need about n Steps; the limit of 100 keeps a
    // failed spawn from looping for ever. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    void WaitForEnemies(EnemyCrowd& enemies, int n) {
        for (int i = 0; i < 100 && static_cast<int>(enemies.members.size()) != n; ++i) Step();
        ASSERT_EQ(static_cast<int>(enemies.members.size()), n);
    }

    static EnemyCrowdIndicator* Label(EnemyCrowd& enemies) {
        for (engine::Transform* child : enemies.transform().Children()) {
            // A label whose removal has been requested stays among the children until the
            // destruction is carried out, and must not count as present.
            if (child->gameObject().IsDestroyRequested()) continue;
            if (auto* label = child->gameObject().GetComponent<EnemyCrowdIndicator>()) return label;
        }
        return nullptr;
    }

    // Indices shift as enemies are removed, so index 0 is the first one still left. An index past
    // the end throws.
    static Enemy& EnemyAt(EnemyCrowd& enemies, size_t i) { return *enemies.members.at(i)->GetComponent<Enemy>(); }

    /// Colours of the enemy bursts spawned so far (the root effect's start colour).
    std::vector<engine::Color> BurstColours() {
        std::vector<engine::Color> out;
        for (auto* effect : world.FindObjectsOfType<engine::ParticleSystem>()) {
            // The child effect "Sparks" is left out by its name, so each burst counts once.
            if (effect->gameObject().GetName() == "Enemy Burst") out.push_back(effect->main.startColor);
        }
        return out;
    }
};

TEST_F(EnemyCrowdTest, TheLabelAppearsAfterTheLastSpawnAndCountsDownToItsRemoval) {
    // 12 against 10 leaves 2 members, so the fight ends in a win and not in a defeat.
    SetCrowdSize(*crowd, 12);
    EnemyCrowd* enemies = MakeEnemyCrowd(10, {0, 0, 20});
    Step();
    EXPECT_EQ(enemies->members.size(), 1u);  // one member a frame
    WaitForEnemies(*enemies, 10);
    // The label comes one Step after the last spawn, and its text is read one Step later still.
    EXPECT_EQ(Label(*enemies), nullptr);
    Step();
    EnemyCrowdIndicator* label = Label(*enemies);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->enemyCrowd.Get(), enemies);
    EXPECT_EQ(label->transform().GetLocalPosition(), engine::Vector3(0, 5, 0));
    EXPECT_NEAR(label->transform().GetLocalEulerAngles().x, 40.0f, 1e-3f);
    Step();
    EXPECT_EQ(label->amountText->text, "10");

    // Set by hand, so that finding Running at the end shows the crowd was released by the last
    // removal.
    crowd->crowdState = CrowdState::Fighting;
    for (int left = 9; left >= 0; --left) {
        // Each touch removes both members at index 0. With 9 enemies left the crowd is at 11, and
        // with none left it is at 2.
        EnemyAt(*enemies, 0).OnTouched(Member(0));
        Step();
        EXPECT_EQ(crowd->MemberCount(), 2 + left);
        // The text is not read at zero, because the label is then on its way out. It is checked
        // for absence after one more Step.
        if (left > 0) {
            EXPECT_EQ(Label(*enemies)->amountText->text, std::to_string(left));
        }
    }
    Step();
    EXPECT_EQ(Label(*enemies), nullptr);
    EXPECT_TRUE(enemies->members.empty());
    EXPECT_EQ(crowd->crowdState, CrowdState::Running);  // the fight is won, the crowd runs on
    EXPECT_FALSE(GameManager::IsGameOver);
}

TEST_F(EnemyCrowdTest, EachEnemyCancelsAtMostOneContactAndOnlyWithPlayerMembers) {
    SetCrowdSize(*crowd, 6);
    EnemyCrowd* enemies = MakeEnemyCrowd(5, {0, 0, 20});
    WaitForEnemies(*enemies, 5);
    engine::GameObject* untagged = world.CreateGameObject("Transparent member");
    // Plain pointers are taken before the first contact, since each removal would change what an
    // index refers to.
    engine::GameObject* a = enemies->members[0].Get();
    engine::GameObject* b = enemies->members[1].Get();
    engine::GameObject* c = enemies->members[2].Get();
    engine::GameObject* d = enemies->members[3].Get();

    struct Contact {
        engine::GameObject* enemy;
        engine::GameObject* other;
        int enemiesAfter;
        int crowdAfter;
    };
    engine::GameObject* p0 = &Member(0);
    engine::GameObject* p1 = &Member(1);
    engine::GameObject* p2 = &Member(2);
    // The rows run in order and build on each other. Member p1 is still in the crowd for the last
    // row only because the spent enemy ignored it in the fourth.
    const Contact contacts[] = {
        {d, untagged, 5, 6},  // transparent members cancel nothing
        {d, c, 5, 6},         // nor do enemies touching each other
        {a, p0, 4, 5},        // a pair cancels
        {a, p1, 4, 5},        // a spent enemy ignores its next contact
        {b, p2, 3, 4},        // two enemies strike the same member before it is gone:
        {c, p2, 2, 4},        // both go, the member leaves the crowd once
        {d, p1, 1, 3},        // an enemy that touched nothing of the crowd still cancels later
    };
    for (const Contact& contact : contacts) {
        // No Step runs between contacts, so removed objects still exist. That is what lets c
        // strike p2 after b has already taken it out of the crowd.
        contact.enemy->GetComponent<Enemy>()->OnTouched(*contact.other);
        EXPECT_EQ(static_cast<int>(enemies->members.size()), contact.enemiesAfter) << contact.other->GetName();
        EXPECT_EQ(crowd->MemberCount(), contact.crowdAfter) << contact.other->GetName();
    }
    EXPECT_TRUE(a->GetComponent<Enemy>()->IsConsumed());
    Step();
    EXPECT_FALSE(untagged->IsDestroyRequested());
    // The four are a, b, c and d. The second contact with a adds none.
    EXPECT_EQ(BurstColours().size(), 4u);  // one burst per enemy removed
}

TEST_F(EnemyCrowdTest, TheLastPairRestoresTheRunAndRequestsDefeat) {
    SetCrowdSize(*crowd, 1);
    EnemyCrowd* enemies = MakeEnemyCrowd(1, {0, 0, 20});
    WaitForEnemies(*enemies, 1);
    crowd->crowdState = CrowdState::Fighting;
    // Both sides reach zero in the same contact. The crowd's state is restored and the defeat is
    // requested within this one call, before any Step.
    EnemyAt(*enemies, 0).OnTouched(Member(0));
    EXPECT_EQ(crowd->crowdState, CrowdState::Running);
    EXPECT_TRUE(GameManager::IsGameOver);
    // The popup follows the request with a delay: absent after 0.9 s, showing by 1.1 s.
    StepSeconds(0.9);
    EXPECT_EQ(Showing(UI::PopupManager::kDefeatPopup), nullptr);
    StepSeconds(0.2);
    EXPECT_NE(Showing(UI::PopupManager::kDefeatPopup), nullptr);
}

TEST_F(EnemyCrowdTest, TheFightTriggerSendsBothCrowdsMidwayOnTheGround) {
    SetCrowdSize(*crowd, 3);
    crowd->playerCenter->transform().SetPosition({0, 1, 10});
    EnemyCrowd* enemies = MakeEnemyCrowd(1, {4, 0, 30});
    WaitForEnemies(*enemies, 1);
    engine::GameObject& enemy = *enemies->members[0].Get();
    auto* body = enemy.GetComponent<engine::Rigidbody>();

    // Before the fight the members drift back to their crowd's own position at 1.2 units a second.
    enemy.transform().SetPosition({8, 0, 30});
    Step();
    EXPECT_NEAR(glm::length(body->GetVelocity()), 1.2f, 1e-3f);

    auto* trigger = world.CreateGameObject("Fighting Trigger")->AddComponent<Core::Detect::FightingTrigger>();
    trigger->attachedEnemyCrowd = enemies;
    trigger->OnObjectEntered(Member(0));
    // The midpoint of (0, 1, 10) and (4, 0, 30) is (2, 0.5, 20); the height is then set to 0 to
    // keep the fight on the ground.
    const engine::Vector3 expected{2, 0, 20};
    EXPECT_EQ(crowd->crowdState, CrowdState::Fighting);
    EXPECT_EQ(crowd->FightCenter(), expected);
    EXPECT_EQ(enemies->State(), CrowdState::Fighting);
    EXPECT_EQ(enemies->Focus(), expected);

    // In the fight they rush there at seven times that speed.
    Step();
    // Velocity is read after one Step: 1.2 × 7 = 8.4. The direction is measured from where the
    // enemy stands now, and a dot product above 0.99 allows about 8 degrees of deviation.
    const engine::Vector3 v = body->GetVelocity();
    const engine::Vector3 towards = engine::math::Normalize(expected - enemy.transform().GetPosition());
    EXPECT_NEAR(glm::length(v), 8.4f, 0.05f);
    EXPECT_GT(glm::dot(engine::math::Normalize(v), towards), 0.99f);
}

TEST_F(EnemyCrowdTest, BurstsTakeTheMaterialColourOrBlack) {
    engine::Material& red = world.GetSubsystem<engine::MaterialLibrary>().GetOrCreate("Enemy Red", {1, 0, 0, 1});
    struct Case {
        engine::Material* material;
        engine::Color expected;
    };
    for (const Case& c : {Case{&red, {1, 0, 0, 1}}, Case{nullptr, engine::Color::Black()}}) {
        // Removes the bursts of the previous case, and the Step carries the removal out. Otherwise
        // the second case would find the red burst as well.
        for (auto* effect : world.FindObjectsOfType<engine::ParticleSystem>()) world.Destroy(&effect->gameObject());
        Step();
        EnemyCrowd* enemies = MakeEnemyCrowd(1, {0, 0, 20}, c.material);
        WaitForEnemies(*enemies, 1);
        enemies->DecreaseMember(enemies->members[0].Get());
        // Comparing whole lists checks the number too: exactly one burst, in the expected colour.
        // Without a material it is black.
        EXPECT_EQ(BurstColours(), std::vector<engine::Color>{c.expected});
    }
}

}  // namespace
