#pragma once
// A headless world at a fixed frame time (seeded random source, in-memory store, manual wall clock)
// with helpers to build what the desktop player draws.

#include <gtest/gtest.h>

#include <string>

#include "engine/camera/Camera.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

namespace desktop_test {

inline constexpr float kDt = 1.0f / 60.0f;

inline engine::WorldConfig TestConfig() {
    engine::WorldConfig config;
    config.seed = 7;  // store and clock left null: in-memory store, manual clock
    config.screenWidth = 540;
    config.screenHeight = 960;
    return config;
}

class DesktopWorldTest : public ::testing::Test {
protected:
    engine::World world{TestConfig()};

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.Tick(kDt);
    }

    /// The main camera at position, looking along forward.
    engine::Camera* MakeCamera(engine::Vector3 position = {0, 6, -10}, engine::Vector3 forward = {0, -0.4f, 1}) {
        engine::GameObject* o = world.CreateGameObject("Main Camera");
        o->SetTag(engine::Camera::kMainCameraTag);
        o->transform().SetPosition(position);
        o->transform().SetRotation(engine::math::LookRotation(forward));
        return o->AddComponent<engine::Camera>();
    }

    engine::Material& MakeMaterial(const std::string& name, engine::Color color) {
        return world.GetSubsystem<engine::MaterialLibrary>().GetOrCreate(name, color);
    }

    engine::MeshRenderer* MakeRenderer(const std::string& name, engine::PrimitiveShape shape, engine::Vector3 position,
                                       engine::Material* material, engine::Transform* parent = nullptr) {
        engine::GameObject* o = world.CreateGameObject(name, parent);
        o->transform().SetPosition(position);
        auto* r = o->AddComponent<engine::MeshRenderer>();
        r->shape = shape;
        r->sharedMaterial = material;
        return r;
    }
};

}  // namespace desktop_test
