/*
 * Checks a component that thins out haptic pulses by dropping a request that comes too soon after
 * the last pulse played. Time comes from a manual wall clock that the fixture advances by hand, so
 * the gaps between requests are set exactly and no frame has to run. The results are read from the
 * haptics service of the world, which records the pulses that got through.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/Haptics.h"
#include "engine/core/World.h"
#include "engine/platform/WallClock.h"
#include "game/util/VibrationHelper.h"

namespace {

using engine::HapticType;

class VibrationHelperTest : public ::testing::Test {
protected:
    VibrationHelperTest() {
        engine::WorldConfig config;
        auto clock =
            std::make_unique<engine::ManualWallClock>(engine::DateTime::FromCivil(2025, 3, 1, 9, 0, 0));
        // The raw pointer is taken before ownership moves into the config and on to the world, so
        // it may be used only while world is alive.
        m_clock = clock.get();
        config.clock = std::move(clock);
        world = std::make_unique<engine::World>(std::move(config));
        helper = world->CreateGameObject("Vibration")->AddComponent<Misc::VibrationHelper>();
    }
    /// Requests one pulse after `after` seconds of wall-clock time.
    void Request(double after, HapticType type, float window) {
        m_clock->Advance(after);
        helper->SafeVibrate(type, window);
    }
    // Lists what reached the haptics service in order, so a dropped request leaves no entry.
    std::vector<HapticType> Played() const {
        std::vector<HapticType> out;
        for (const auto& p : world->GetSubsystem<engine::HapticsService>().GetPlays()) out.push_back(p.type);
        return out;
    }

    std::unique_ptr<engine::World> world;
    Misc::VibrationHelper* helper = nullptr;

private:
    engine::ManualWallClock* m_clock = nullptr;
};

TEST_F(VibrationHelperTest, PublishesItselfAndLetsTheFirstRequestThrough) {
    EXPECT_EQ(Misc::VibrationHelper::Instance.Get(), helper);
    Request(0, HapticType::RigidImpact, 0.08f);
    EXPECT_EQ(Played(), std::vector<HapticType>{HapticType::RigidImpact});
}

TEST_F(VibrationHelperTest, DropsRequestsInsideTheWindowOfTheLastPulseOfEitherType) {
    struct Step {
        double after;
        HapticType type;
        float window;
        bool plays;
    };
    // Times add up over the steps. The third request, at 0.2 s, is dropped and must not restart
    // the window: the fourth comes at 0.5 s, 0.4 s after the pulse at 0.1 s but only 0.3 s after
    // the dropped one. The window belongs to the new request, not to the pulse before it.
    const Step steps[] = {
        {0.0, HapticType::Success, 0.4f, true},       // first
        {0.1, HapticType::RigidImpact, 0.08f, true},  // 0.1 after a success: 0.1 >= 0.08
        {0.1, HapticType::Success, 0.4f, false},      // 0.1 after an impact: < 0.4
        {0.3, HapticType::Success, 0.4f, true},       // 0.4 after the last pulse, exactly on time
        {0.3, HapticType::Success, 0.4f, false},      // two gains 0.3 apart: one pulse
        {0.5, HapticType::Success, 0.4f, true},       // 0.5 apart: both
    };
    std::vector<HapticType> expected;
    for (const Step& s : steps) {
        Request(s.after, s.type, s.window);
        if (s.plays) expected.push_back(s.type);
        EXPECT_EQ(Played(), expected) << "after " << s.after;
    }
}

TEST_F(VibrationHelperTest, LossesCloseTogetherGiveOnePulseAndSpacedOnesOneEach) {
    Request(0, HapticType::RigidImpact, 0.08f);
    // Nine requests 0.005 s apart end at 0.045 s, still inside the 0.08 s window of the first
    // pulse. The five that follow are 0.1 s apart, so each one plays, giving 1 + 5 = 6.
    for (int i = 0; i < 9; ++i) Request(0.005, HapticType::RigidImpact, 0.08f);
    EXPECT_EQ(Played().size(), 1u) << "ten losses within 0.05 s";
    for (int i = 0; i < 5; ++i) Request(0.1, HapticType::RigidImpact, 0.08f);
    EXPECT_EQ(Played().size(), 6u) << "one every 0.1 s";
}

}  // namespace
