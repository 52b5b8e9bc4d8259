// Formation changes: members tween to their slots, kinematic on the way, and the sideways shift
// that keeps the formation between the borders.

#include <gtest/gtest.h>

#include "tests/game/crowd/CrowdTestRig.h"

namespace {

using cellstorm::test::CrowdRig;
using cellstorm::test::RigOptions;
using Core::CrowdShape;
using engine::Vector3;

// Reads the kinematic flag as the sign that a member is still being moved to its slot. It
// dereferences each body, so every listed member must be alive when it is called.
int KinematicCount(const CrowdRig& rig) {
    int n = 0;
    for (auto* m : rig.Members()) n += CrowdRig::Body(m)->IsKinematic() ? 1 : 0;
    return n;
}

/// Steps until no member is kinematic; returns the frames it took (or -1 after limit frames).
int StepUntilAllDynamic(CrowdRig& rig, int limit) {
    // Counts from 1 and looks only after a step, so success is a positive number. A crowd that was
    // dynamic all along also returns 1, so the result alone does not prove that a change took
    // place.
    for (int frame = 1; frame <= limit; ++frame) {
        rig.Step();
        if (KinematicCount(rig) == 0) return frame;
    }
    return -1;
}

TEST(CrowdXOffsetTest, ShiftsTheFormationAwayFromABorderNearerThanItsRadius) {
    struct Case {
        float left, right, centerX, radius, offset;
    };
    // The offset is the radius minus the gap to the near border, positive towards +x. With the
    // centre at -4.5 the gap is 0.5, giving 1.375 - 0.5 = 0.875. In the fourth row both gaps are
    // 1, so either side lacks 0.375 and the negative sign shows that the right border decided.
    const Case cases[] = {
        {-5, 5, 0.0f, 1.375f, 0.0f},     // room on both sides
        {-5, 5, -4.5f, 1.375f, 0.875f},  // 0.5 from the left border: shift right
        {-5, 5, 4.5f, 1.375f, -0.875f},  // 0.5 from the right border: shift left
        {-1, 1, 0.0f, 1.375f, -0.375f},  // both too near: the right border wins
        {-5, 5, -3.625f, 1.375f, 0.0f},  // exactly Radius away
    };
    for (const Case& k : cases) {
        CrowdRig rig(RigOptions{.leftBorder = k.left, .rightBorder = k.right});
        rig.Step();
        rig.center->transform().SetPosition({k.centerX, 0, 0});
        // Radius is static state that a layout normally writes. Setting it by hand ties the
        // expected offset to the table row instead of to a member count.
        CrowdShape::Radius = k.radius;
        EXPECT_NEAR(rig.crowd->GetXOffset(), k.offset, 1e-5f)
            << "centre " << k.centerX << " in [" << k.left << ", " << k.right << "]";
    }
}

TEST(CrowdFormationTest, StackMovesEveryMemberKinematicallyToItsShiftedSlotOverTheDuration) {
    CrowdRig rig(RigOptions{.startCells = 10});
    // Members join one per frame, so ten start cells need ten frames before the crowd is complete.
    rig.Step(10);
    rig.center->transform().SetPosition({-4.5f, 0, 2});
    rig.crowd->TransformCrowdUp();
    EXPECT_TRUE(rig.crowd->isTransformed);
    ASSERT_EQ(CrowdShape::Positions.size(), 10u);
    EXPECT_EQ(CrowdShape::Positions[0], Vector3(-4.5f, 1.0f, 2.0f)) << "laid out at the template's height";
    // A copy, because Positions is shared static state that the next layout overwrites.
    const std::vector<Vector3> slots = CrowdShape::Positions;
    const float shift = rig.crowd->GetXOffset();
    EXPECT_NEAR(shift, 1.375f - 0.5f, 1e-5f);

    EXPECT_EQ(KinematicCount(rig), 10);
    // 1.4 s is 70 frames. Together with the limit of 10 more frames below, this pins the end of
    // the movement between 1.4 and 1.6 s.
    rig.StepSeconds(1.4);
    EXPECT_EQ(KinematicCount(rig), 10) << "still on the way";
    ASSERT_GT(StepUntilAllDynamic(rig, 10), 0);
    const auto members = rig.Members();
    for (size_t i = 0; i < members.size(); ++i) {
        const Vector3 p = members[i]->transform().GetPosition();
        // Only x carries the shift. Positions keeps the unshifted slots, so the offset has to be
        // added here.
        EXPECT_NEAR(p.x, slots[i].x + shift, 1e-3f) << i;
        EXPECT_NEAR(p.y, slots[i].y, 1e-3f) << i;
        EXPECT_NEAR(p.z, slots[i].z, 1e-3f) << i;
    }
}

TEST(CrowdFormationTest, FormationRunsForwardWithTheCentreWhileItForms) {
    CrowdRig rig(RigOptions{.startCells = 4});
    rig.Step(4);
    rig.crowd->StartRun();
    rig.crowd->TransformCrowdDown();
    std::vector<Vector3> local;
    // Slots are world positions, but the centre runs on while the members travel. Converting them
    // to the centre's space now gives targets that still hold when the members arrive.
    for (const Vector3& slot : CrowdShape::Positions)
        local.push_back(rig.center->transform().InverseTransformPoint(slot));
    ASSERT_GT(StepUntilAllDynamic(rig, 80), 0);
    EXPECT_GT(rig.CenterPosition().z, 7.0f);
    const auto members = rig.Members();
    for (size_t i = 0; i < members.size(); ++i) {
        const Vector3 p = members[i]->transform().GetLocalPosition();
        EXPECT_NEAR(glm::distance(p, local[i]), 0.0f, 1e-3f) << i;
    }
}

TEST(CrowdFormationTest, NewChangeTakesOverMembersStillOnTheirWay) {
    CrowdRig rig(RigOptions{.startCells = 5});
    rig.Step(5);
    rig.crowd->TransformCrowdUp();
    // The first change is 1.0 s old here, and the five joining frames below bring it to 1.1 s when
    // the second one starts.
    rig.StepSeconds(1.0);
    rig.crowd->IncreaseMember(5);
    rig.Step(5);
    rig.crowd->TransformCrowdUp();  // swiping up again on a stacked crowd
    EXPECT_EQ(CrowdShape::Positions.size(), 10u) << "slots for the current count";
    EXPECT_EQ(KinematicCount(rig), 10);
    // The first change would have ended 0.4 s from now; its members must not be freed then.
    rig.StepSeconds(1.0);
    EXPECT_EQ(KinematicCount(rig), 10);
    // The second change is already 1.0 s old, so 30 frames (0.6 s) are enough for it to finish.
    EXPECT_GT(StepUntilAllDynamic(rig, 30), 0);
}

TEST(CrowdFormationTest, MembersBeyondTheLastFlatSlotKeepTheirPlaceAndStayDynamic) {
    CrowdRig rig(RigOptions{.startCells = 0});
    rig.Step();
    // Eight calls of 120 make 960 members, four more than the 956 flat slots. The calls add their
    // members side by side, so 120 frames complete them all.
    for (int i = 0; i < 8; ++i) rig.crowd->IncreaseMember(120);
    rig.Step(120);
    ASSERT_EQ(rig.crowd->MemberCount(), 960);
    const auto members = rig.Members();
    std::vector<Vector3> before;
    for (size_t i = 956; i < members.size(); ++i)
        before.push_back(members[i]->transform().GetLocalPosition());

    // No step lies between recording the places and comparing them, so physics cannot move the
    // last four and exact equality is a fair check.
    rig.crowd->TransformCrowdDown();
    ASSERT_EQ(CrowdShape::Positions.size(), 956u);
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(CrowdRig::Body(members[i])->IsKinematic(), i < 956) << i;
    }
    for (size_t i = 956; i < members.size(); ++i) {
        EXPECT_EQ(members[i]->transform().GetLocalPosition(), before[i - 956]) << "not moved to any slot";
    }
    EXPECT_GT(StepUntilAllDynamic(rig, 80), 0) << "nobody stays kinematic";
}

TEST(CrowdFormationTest, ForceCrowdDownFlattensAStackedCrowdSevenTenthsLaterAndLeavesAFlatOneAlone) {
    CrowdRig rig(RigOptions{.startCells = 6});
    rig.Step(6);
    rig.crowd->ForceCrowdDown();
    rig.Step();
    EXPECT_EQ(KinematicCount(rig), 0) << "a flat crowd is not laid out again";

    rig.crowd->TransformCrowdUp();
    rig.crowd->ForceCrowdDown();
    // 33 frames, then 3 more: the checks at 0.66 s and 0.72 s enclose the 0.7 s delay.
    rig.StepSeconds(0.66);
    EXPECT_TRUE(rig.crowd->isTransformed);
    rig.StepSeconds(0.06);
    EXPECT_FALSE(rig.crowd->isTransformed);
    ASSERT_EQ(CrowdShape::Positions.size(), 6u);
    // Six stacked members would also have slots 3 and 6 units higher, at 4.0 and 7.0.
    for (const Vector3& slot : CrowdShape::Positions) EXPECT_EQ(slot.y, 1.0f) << "one layer";
}

TEST(CrowdFormationTest, MembersThatCameWithTheSceneAreLaidOutAtTheTemplateHeight) {
    CrowdRig rig(RigOptions{.startCells = 5});
    for (int i = 0; i < 3; ++i) {
        engine::GameObject* m = rig.world->Instantiate(rig.crowd->playerTemplate, &rig.center->transform());
        m->SetActive(true);
        m->transform().SetLocalPosition({static_cast<float>(i), 0.0f, 0.0f});
        // The members enter the list before the first step, so the crowd already holds them when
        // it starts and the five start cells are not added.
        rig.crowd->members.emplace_back(m);
    }
    rig.Step(3);
    EXPECT_EQ(rig.crowd->MemberCount(), 3) << "a crowd that comes with members gets none added";
    // The centre's height of 0.25 and the members' local height of 0 both differ from the
    // template's 1.0, so the slot height shows which one was used.
    rig.center->transform().SetPosition({0, 0.25f, 0});
    rig.crowd->TransformCrowdDown();
    EXPECT_EQ(CrowdShape::Positions.front(), Vector3(0, 1.0f, 0));
}

}  // namespace
