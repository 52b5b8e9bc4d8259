#pragma once
// A headless world at a fixed frame time with helpers to build UI trees and touch the screen.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace ui_test {

inline constexpr float kDt = 1.0f / 60.0f;

/// Counts what the game side of Input reports, frame by frame.
class PointerProbe : public engine::Behaviour {
public:
    int downs = 0, helds = 0, ups = 0;
    void Update() override {
        engine::Input& in = GetWorld().GetInput();
        downs += in.GetPointerDown();
        helds += in.GetPointer();
        ups += in.GetPointerUp();
    }
    bool SawAnything() const { return downs + helds + ups > 0; }
};

class UiTest : public ::testing::Test {
protected:
    engine::World world;

    engine::ui::UiSystem& Ui() { return world.GetSubsystem<engine::ui::UiSystem>(); }

    /// Ticks whole frames until at least `seconds` of real time have passed.
    void TickFor(float seconds) {
        int frames = static_cast<int>(std::ceil(seconds / kDt - 1e-4f));
        for (int i = 0; i < frames; ++i) world.Tick(kDt);
    }

    engine::GameObject* MakeCanvas(const std::string& name = "Canvas", int sortOrder = 0) {
        engine::GameObject* o = world.CreateGameObject(name);
        o->AddComponent<engine::ui::RectTransform>()->Stretch();
        o->AddComponent<engine::ui::Canvas>()->sortOrder = sortOrder;
        return o;
    }

    /// An element with a fixed size whose centre sits at `center` of its parent's rectangle
    /// (measured from the parent's bottom-left corner).
    engine::GameObject* MakeElement(engine::GameObject* parent, const std::string& name,
                                    engine::Vector2 center, engine::Vector2 size) {
        engine::GameObject* o = world.CreateGameObject(name, &parent->transform());
        auto* rt = o->AddComponent<engine::ui::RectTransform>();
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->pivot = {0.5f, 0.5f};
        rt->anchoredPosition = center;
        rt->sizeDelta = size;
        return o;
    }

    engine::ui::Button* MakeButton(engine::GameObject* parent, const std::string& name,
                                   engine::Vector2 center, engine::Vector2 size = {200, 100}) {
        return MakeElement(parent, name, center, size)->AddComponent<engine::ui::Button>();
    }

    static engine::Vector2 ScreenCenterOf(const engine::Component& c) {
        auto r = c.GetComponent<engine::ui::RectTransform>()->GetScreenRect();
        EXPECT_TRUE(r.has_value()) << c.GetName() << " is not on screen";
        return r ? r->Center() : engine::Vector2(-1.0f);
    }

    void Press(engine::Vector2 pixels) {
        world.GetInput().PushPointerDown(pixels);
        world.Tick(kDt);
    }
    void Release(engine::Vector2 pixels) {
        world.GetInput().PushPointerUp(pixels);
        world.Tick(kDt);
    }
    void Tap(engine::Vector2 pixels) {
        Press(pixels);
        Release(pixels);
    }
};

}  // namespace ui_test
