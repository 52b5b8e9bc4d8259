// Built into the desktop test binary only (it links app_desktop, which defines this).
#ifdef CELLSTORM_HAS_DESKTOP

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "app/desktop/MemberAnimation.h"

using namespace cellstorm::app::desktop;

namespace {

// Samples PoseFor at chosen times and phases and checks the poses it returns, first by matching
// clip names to motions and then by the limits each motion keeps. Sweep gathers the extremes of a
// clip over four seconds, so the limits hold for a whole stretch of motion and not for one
// instant. The later tests pin the pose at time zero, the end of a clip that does not loop, the
// matrix built by ToMatrix and the spread of PhaseForIndex.
TEST(MemberAnimationTest, ClipNamesPickTheirMotion) {
    struct Case {
        const char* name;
        ClipMotion motion;
    };
    // Case does not matter, but the whole name must match: "Run" is only the start of "Running"
    // and gives None, as does an empty name.
    const Case cases[] = {{"Running", ClipMotion::Running}, {"idle", ClipMotion::Idle},   {"FIGHT", ClipMotion::Fight},
                          {"Cheering", ClipMotion::Cheering}, {"Run", ClipMotion::None}, {"", ClipMotion::None}};
    for (const Case& c : cases) EXPECT_EQ(MotionForClip(c.name), c.motion) << c.name;
}

// The extremes of a pose over a few seconds of a clip.
struct Range {
    // The limits start inside out, so the first sample replaces both ends of each.
    float minY = 1e9f, maxY = -1e9f, minZ = 1e9f, maxZ = -1e9f, minRoll = 1e9f, maxRoll = -1e9f;
};
Range Sweep(ClipMotion motion, float phase) {
    Range r;
    // Steps of 1/120 s give about 480 samples, close enough together to catch the peak of a short
    // bob.
    for (float t = 0; t < 4.0f; t += 1.0f / 120.0f) {
        MemberPose p = PoseFor(motion, t, phase);
        r.minY = std::min(r.minY, p.offset.y);
        r.maxY = std::max(r.maxY, p.offset.y);
        r.minZ = std::min(r.minZ, p.offset.z);
        r.maxZ = std::max(r.maxZ, p.offset.z);
        r.minRoll = std::min(r.minRoll, p.rollDegrees);
        r.maxRoll = std::max(r.maxRoll, p.rollDegrees);
    }
    return r;
}

TEST(MemberAnimationTest, EachClipMovesTheWayItsNameSays) {
    for (float phase : {0.0f, 0.37f, 0.9f}) {
        SCOPED_TRACE(phase);
        Range run = Sweep(ClipMotion::Running, phase);
        EXPECT_GE(run.minY, 0.0f) << "running never sinks into the ground";
        EXPECT_GT(run.maxY, 0.05f) << "running bobs";
        // Sideways limits aside, running may not push the body forward of its origin at any
        // sample.
        EXPECT_EQ(run.maxZ, 0.0f);

        Range idle = Sweep(ClipMotion::Idle, phase);
        EXPECT_EQ(idle.maxY, 0.0f) << "idling stays on the ground";
        EXPECT_LT(idle.minRoll, -1.0f) << "idling sways both ways";
        EXPECT_GT(idle.maxRoll, 1.0f);

        Range fight = Sweep(ClipMotion::Fight, phase);
        EXPECT_GE(fight.minZ, 0.0f) << "a lunge goes forward, never back";
        EXPECT_GT(fight.maxZ, 0.15f);

        Range cheer = Sweep(ClipMotion::Cheering, phase);
        EXPECT_GE(cheer.minY, 0.0f);
        // Both sweeps use the same phase. As the run must peak above 0.05, the cheer has to pass
        // 0.1 at the least.
        EXPECT_GT(cheer.maxY, 2.0f * run.maxY) << "a cheer jumps higher than a running bob";
    }
}

// The phase must not displace a member at time zero, or it would jump from its rest pose when a
// clip begins.
TEST(MemberAnimationTest, EveryClipStartsFromTheRestPose) {
    for (ClipMotion m : {ClipMotion::Running, ClipMotion::Idle, ClipMotion::Fight, ClipMotion::Cheering}) {
        for (float phase : {0.0f, 0.25f, 0.5f, 0.8f}) {
            MemberPose p = PoseFor(m, 0.0f, phase);
            EXPECT_NEAR(glm::length(p.offset), 0.0f, 1e-5f);
            EXPECT_NEAR(p.pitchDegrees, 0.0f, 1e-4f);
            EXPECT_NEAR(p.rollDegrees, 0.0f, 1e-4f);
            EXPECT_NEAR(p.scale.y, 1.0f, 1e-4f);
        }
    }
}

TEST(MemberAnimationTest, ANonLoopingClipHoldsItsLastPose) {
    // The last two arguments are the loop flag and the clip length, so 0.8 is the very end and 3.0
    // lies well past it. The offsets are compared exactly because both times must settle on the
    // same instant.
    MemberPose atEnd = PoseFor(ClipMotion::Cheering, 0.8f, 0.1f, false, 0.8f);
    MemberPose later = PoseFor(ClipMotion::Cheering, 3.0f, 0.1f, false, 0.8f);
    EXPECT_EQ(atEnd.offset, later.offset);
    EXPECT_NE(PoseFor(ClipMotion::Cheering, 3.0f, 0.1f, true, 0.8f).offset, atEnd.offset) << "a loop goes on";
}

TEST(MemberAnimationTest, ThePoseTiltsAndScalesAboutTheFeet) {
    MemberPose pose;
    pose.pitchDegrees = 30;
    pose.scale = {1, 1.2f, 1};
    const float feet = 1.0f;  // the feet are one unit below the origin
    // The foot is the pivot of the tilt and the scaling, so neither may move it.
    engine::Vector4 foot = pose.ToMatrix(feet) * engine::Vector4(0, -feet, 0, 1);
    EXPECT_NEAR(foot.y, -feet, 1e-5f);
    EXPECT_NEAR(foot.z, 0.0f, 1e-5f);
    // The head is 2 above the feet, 2.4 after scaling. Tilted by 30 degrees it reaches z = 2.4 *
    // sin 30 = 1.2.
    engine::Vector4 head = pose.ToMatrix(feet) * engine::Vector4(0, 1, 0, 1);
    EXPECT_GT(head.z, 0.5f) << "a forward lean moves the head along +z";
}

TEST(MemberAnimationTest, ThePoseMatrixIsTheComposedTransforms) {
    for (MemberPose pose : {PoseFor(ClipMotion::Fight, 0.7f, 0.2f), PoseFor(ClipMotion::Idle, 1.3f, 0.6f),
                            PoseFor(ClipMotion::Cheering, 0.9f, 0.1f)}) {
        const float feet = 0.8f;
        // Each glm call multiplies on the right, so a point meets them in reverse: raised by feet,
        // scaled, rolled, pitched, then lowered again and offset.
        engine::Matrix4 expected = glm::translate(engine::Matrix4(1.0f), pose.offset - engine::Vector3(0, feet, 0));
        expected = glm::rotate(expected, glm::radians(pose.pitchDegrees), engine::Vector3(1, 0, 0));
        expected = glm::rotate(expected, glm::radians(pose.rollDegrees), engine::Vector3(0, 0, 1));
        expected = glm::scale(expected, pose.scale);
        expected = glm::translate(expected, engine::Vector3(0, feet, 0));
        engine::Matrix4 m = pose.ToMatrix(feet);
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(m[c][r], expected[c][r], 1e-5f) << c << "," << r;
        }
    }
}

TEST(MemberAnimationTest, NeighbouringMembersAreOutOfStep) {
    for (uint32_t i = 0; i < 200; ++i) {
        float a = PhaseForIndex(i), b = PhaseForIndex(i + 1);
        ASSERT_GE(a, 0.0f);
        ASSERT_LT(a, 1.0f);
        float gap = std::abs(a - b);
        // Phases wrap at 1, so the gap is measured the short way round: 0.95 and 0.05 are 0.1
        // apart, not 0.9.
        EXPECT_GT(std::min(gap, 1.0f - gap), 0.2f) << i;
    }
}

}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP
