/*
 * Checks the two hazards that take members from the crowd: one destroys them on contact, the other
 * detaches them and lets them fall first. Some tests report the contact by calling the hazard
 * directly; another uses colliders and lets the physics step find the overlaps. In both hazards,
 * losing the last member ends the game and brings up the defeat popup after a delay, but a fall
 * counts as lost only when it finishes.
 */
#include "game/track/Hazards.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/Tween.h"
#include "tests/game/opponents/OpponentWorld.h"

namespace {

using Core::Detect::CollideToDeath;
using Core::Detect::CollideToFall;

class HazardsTest : public opponents_test::OpponentWorld {
protected:
    /// Solid members, so that entering a trigger volume is reported by the physics step.
    void UseSolidMembers() {
        // Only members created after this get the new template, so it has to run before
        // SetCrowdSize().
        crowd->playerTemplate = MakeTemplate("Member", [](engine::GameObject& m) {
            m.SetTag("Player");
            m.AddComponent<engine::SphereCollider>()->radius = 0.3f;
            // Without gravity the members stay where they were placed, inside the volume.
            m.AddComponent<engine::Rigidbody>()->useGravity = false;
        });
    }

    /// A trigger box of 6 × 2 × 6 around the origin carrying hazard T.
    template <class T>
    T* MakeHazard() {
        engine::GameObject* o = world.CreateGameObject("Hazard");
        auto* box = o->AddComponent<engine::BoxCollider>();
        box->size = {6, 2, 6};
        box->isTrigger = true;
        return o->AddComponent<T>();
    }
};

TEST_F(HazardsTest, AFallingMemberLeavesAtOnceDropsTenUnitsAndTheLastOneLosesTheLevel) {
    SetCrowdSize(*crowd, 1);
    auto* fall = world.CreateGameObject("Gap")->AddComponent<CollideToFall>();
    // Fallen members are moved under this object, which takes them out of the crowd's hierarchy
    // while they drop.
    fall->container = world.CreateGameObject("Fallen");
    engine::GameObject* member = &Member(0);
    const engine::Vector3 start = member->transform().GetPosition();

    fall->OnObjectEntered(*member);
    EXPECT_EQ(crowd->MemberCount(), 0);  // out of the crowd from the moment of contact
    EXPECT_EQ(member->transform().GetParent(), &fall->container->transform());
    EXPECT_EQ(member->transform().GetPosition(), start);  // re-parented in place
    // With the collider off and the body kinematic, physics can neither report the member again
    // nor disturb its fall.
    EXPECT_FALSE(member->GetComponent<engine::SphereCollider>()->IsEnabled());
    EXPECT_TRUE(member->GetComponent<engine::Rigidbody>()->isKinematic);
    EXPECT_FALSE(GameManager::IsGameOver);

    // The Ref tests false once the object is destroyed, whereas the raw pointer would dangle and
    // could not be checked.
    engine::Ref<engine::GameObject> falling(member);
    StepSeconds(0.6);
    ASSERT_TRUE(falling);
    EXPECT_LT(falling->transform().GetPosition().y, start.y - 5.0f);
    EXPECT_NEAR(falling->transform().GetPosition().x, start.x, 1e-4f);  // straight down
    // Now 0.74 s after contact, just past the end of the fall.
    StepSeconds(0.14);
    EXPECT_FALSE(falling);  // destroyed at the end of its 0.7 s fall
    EXPECT_TRUE(GameManager::IsGameOver);

    // Defeat 1 s after the fall ends, 1.7 s after contact.
    StepSeconds(0.9);
    // At 1.64 s the popup is still due; the next step goes to 1.84 s, past the 1.7 s mark.
    EXPECT_EQ(Showing(UI::PopupManager::kDefeatPopup), nullptr);
    StepSeconds(0.2);
    EXPECT_NE(Showing(UI::PopupManager::kDefeatPopup), nullptr);
}

TEST_F(HazardsTest, SeveralMembersEnteringInOneStepAreEachHandled) {
    for (bool kills : {true, false}) {
        SCOPED_TRACE(kills ? "CollideToDeath" : "CollideToFall");
        GameManager::IsGameOver = false;
        UseSolidMembers();
        SetCrowdSize(*crowd, 3);
        // A copy, because the crowd's own list is emptied while the hazard works and the members
        // must still be checked afterwards.
        std::vector<engine::Ref<engine::GameObject>> entering(crowd->members.begin(), crowd->members.end());
        engine::Behaviour* hazard = kills ? static_cast<engine::Behaviour*>(MakeHazard<CollideToDeath>())
                                          : static_cast<engine::Behaviour*>(MakeHazard<CollideToFall>());

        // The volume appears around the whole crowd: every member starts overlapping in one step.
        Step();
        // One physics step has to take all three, so removing a member while the contacts are
        // being handled must not cause another to be skipped.
        EXPECT_EQ(crowd->MemberCount(), 0);
        for (const auto& m : entering) {
            if (kills) {
                EXPECT_FALSE(m);  // destroyed
            } else {
                ASSERT_TRUE(m);  // falling
                EXPECT_FALSE(m->GetComponent<engine::SphereCollider>()->IsEnabled());
            }
        }
        EXPECT_EQ(GameManager::IsGameOver, kills);  // a fall loses only when it ends
        // Long enough for both hazards: the slower one needs 0.7 s of falling plus 1 s until
        // defeat.
        StepSeconds(2.0);
        for (const auto& m : entering) EXPECT_FALSE(m);
        ASSERT_NE(Showing(UI::PopupManager::kDefeatPopup), nullptr);
        Showing(UI::PopupManager::kDefeatPopup)->Hide(false);
        // Otherwise this volume would also take the crowd made for the second hazard.
        world.Destroy(&hazard->gameObject());
        Step();
    }
}

TEST_F(HazardsTest, OnlyPlayerTaggedObjectsAreTaken) {
    SetCrowdSize(*crowd, 2);
    auto* death = world.CreateGameObject("Wall")->AddComponent<CollideToDeath>();
    auto* fall = world.CreateGameObject("Gap")->AddComponent<CollideToFall>();
    engine::GameObject& transparent = Member(0);
    // The object is still a crowd member and only its tag differs, which shows that the tag
    // decides and not membership.
    transparent.SetTag("Untagged");
    death->OnObjectEntered(transparent);
    fall->OnObjectEntered(transparent);
    Step();
    EXPECT_EQ(crowd->MemberCount(), 2);
    // Still under the crowd's centre, so the fall hazard did not detach it either.
    EXPECT_EQ(transparent.transform().GetParent(), &crowd->playerCenter->transform());
}

}  // namespace
