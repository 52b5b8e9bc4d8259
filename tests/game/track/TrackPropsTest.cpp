#include "game/track/TrackProps.h"

#include <gtest/gtest.h>

#include "engine/core/World.h"

namespace {

TEST(Rotate, SpinsAboutTheVerticalAtAHundredDegreesASecondKeepingItsTilt) {
    const engine::Vector3 tilts[] = {{20, 0, 0}, {0, 30, 15}, {-10, 200, 0}};
    for (const engine::Vector3& tilt : tilts) {
        engine::World world;
        engine::GameObject* prop = world.CreateGameObject("Spinner");
        prop->transform().SetEulerAngles(tilt);
        auto* rotate = prop->AddComponent<Rotate>();
        rotate->angle = {90, 90, 90};  // overwritten before the first frame

        constexpr int kFrames = 250;  // 5 s at 0.02
        for (int i = 0; i < kFrames; ++i) world.Tick(0.02f);
        const engine::Vector3 start = engine::math::ToEuler(engine::math::Euler(tilt));
        // The vertical angle keeps growing (it is not wrapped); the other two stay.
        EXPECT_NEAR(rotate->angle.y, start.y + 500.0f, 1e-2f);
        EXPECT_NEAR(rotate->angle.x, start.x, 1e-3f);
        EXPECT_NEAR(rotate->angle.z, start.z, 1e-3f);
        const engine::Quaternion expected = engine::math::Euler({start.x, start.y + 500.0f, start.z});
        const engine::Vector3 up = prop->transform().GetRotation() * engine::math::Up();
        const engine::Vector3 expectedUp = expected * engine::math::Up();
        EXPECT_NEAR(glm::length(up - expectedUp), 0.0f, 1e-4f);
        // The tilt from the vertical is the one the prop started with.
        const engine::Vector3 startUp = engine::math::Euler(tilt) * engine::math::Up();
        EXPECT_NEAR(up.y, startUp.y, 1e-4f);
    }
}

}  // namespace
