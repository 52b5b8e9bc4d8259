/*
 * Checks two components that adapt a layout to the screen: one shifts a UI element down on tall
 * screens, the other resizes an orthographic camera to keep its visible width. Each case tests the
 * static calculation first and then the component inside a World configured with the same screen
 * size.
 */
#include <gtest/gtest.h>

#include "engine/camera/Camera.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "game/util/ScreenFit.h"

namespace {

struct Screen {
    int width, height;
};

TEST(NotchFitTest, MovesTheElementDownByBiasOnScreensAtLeastTwoPointOneTall) {
    struct Case {
        Screen screen;
        bool moves;
    };
    // The limit is a height of 2.1 times the width and is inclusive: 1080 * 2.1 = 2268 moves the
    // element, and one pixel less does not.
    const Case cases[] = {
        {{1080, 2400}, true}, {{1080, 2268}, true}, {{1080, 2267}, false}, {{1080, 1920}, false}};
    for (const Case& k : cases) {
        EXPECT_EQ(Misc::NotchFit::IsTallScreen(k.screen.width, k.screen.height), k.moves) << k.screen.height;
        engine::WorldConfig config;
        config.screenWidth = k.screen.width;
        config.screenHeight = k.screen.height;
        engine::World world(std::move(config));
        engine::GameObject* panel = world.CreateGameObject("Top Bar");
        auto* rect = panel->AddComponent<engine::ui::RectTransform>();
        rect->anchoredPosition = {12, -40};
        panel->AddComponent<Misc::NotchFit>()->bias = 90;
        world.Tick(0.02f);
        // The second frame would reveal a shift applied on each tick: -40 - 90 = -130 must not go
        // on to -220.
        world.Tick(0.02f);
        EXPECT_EQ(rect->anchoredPosition, engine::Vector2(12, k.moves ? -130 : -40))
            << k.screen.height << ", once only";
    }
}

TEST(FixCameraWidthTest, KeepsTheLaidOutWorldWidthOnEveryScreen) {
    struct Case {
        Screen screen;
        float size;
    };
    // The size grows with height / width relative to 1920 / 1080. For 1080x2400 that is 2.2222 /
    // 1.7778 = 1.25, so 10 becomes 12.5; 1440x2560 has the reference shape and keeps 10.
    const Case cases[] = {
        {{1080, 1920}, 10.0f}, {{1080, 2400}, 12.5f}, {{1440, 2560}, 10.0f}, {{1440, 3120}, 12.1875f}};
    for (const Case& k : cases) {
        EXPECT_FLOAT_EQ(Misc::FixCameraWidth::FittedSize(10.0f, k.screen.width, k.screen.height), k.size);
        engine::WorldConfig config;
        config.screenWidth = k.screen.width;
        config.screenHeight = k.screen.height;
        engine::World world(std::move(config));
        engine::GameObject* object = world.CreateGameObject("Map Camera");
        // Kept inactive while it is assembled, so the camera already has its mode and size when
        // activation lets the fitting component act. The size is checked right after activation,
        // without a Tick.
        object->SetActive(false);
        auto* camera = object->AddComponent<engine::Camera>();
        camera->orthographic = true;
        camera->orthographicSize = 10.0f;
        object->AddComponent<Misc::FixCameraWidth>();
        object->SetActive(true);
        EXPECT_FLOAT_EQ(camera->orthographicSize, k.size) << k.screen.width << "x" << k.screen.height;
        const float width = 2 * camera->orthographicSize * static_cast<float>(k.screen.width) /
                            static_cast<float>(k.screen.height);
        // The visible width is twice the orthographic size times the aspect ratio, here 11.25
        // world units on each of the screens.
        EXPECT_NEAR(width, 2 * 10.0f * 1080 / 1920, 1e-4f);
    }
}

}  // namespace
