#pragma once
// A headless world at a fixed frame time (seeded random source, in-memory store, manual wall
// clock by default) with the few run-scene pieces the track, level and HUD tests share.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/anim/VertexAnimationPlayer.h"
#include "engine/core/World.h"
#include "engine/render/MeshRenderer.h"
#include "game/ads/AdManager.h"
#include "game/crowd/Crowd.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"

namespace run_test {

inline constexpr float kDt = 0.02f;

class RunWorld : public ::testing::Test {
protected:
    engine::World world{MakeConfig()};

    static engine::WorldConfig MakeConfig() {
        engine::WorldConfig config;
        config.seed = 7;
        return config;
    }

    RunWorld() {
        GameData::ResetForTests();
        GameManager::IsGameOver = false;
        Monetize::AdManager::ResetSlots();
    }
    ~RunWorld() override {
        GameManager::IsGameOver = false;
        Monetize::AdManager::ResetSlots();
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.Tick(kDt);
    }
    /// Whole frames until at least `seconds` of game time have passed.
    void StepSeconds(double seconds) { Step(static_cast<int>(std::ceil(seconds / kDt - 1e-3))); }

    /// A template built by code: an object named `name`, finished by `setup`.
    template <class F>
    static engine::Prefab MakeTemplate(const std::string& name, F setup) {
        return engine::Prefab::FromFunction(name, [name, setup](engine::World& w, engine::Scene& scene, engine::Transform* parent) {
            engine::GameObject* o = w.CreateGameObject(name, parent, &scene);
            setup(*o);
            return o;
        });
    }

    /// The player's crowd between border markers at x = -5 and x = 5 (MidX 0), centre at the origin.
    Core::Crowd* MakeCrowd() {
        engine::GameObject* root = world.CreateGameObject("Crowd");
        engine::GameObject* center = world.CreateGameObject("Center", &root->transform());
        engine::GameObject* left = world.CreateGameObject("Left Border");
        engine::GameObject* right = world.CreateGameObject("Right Border");
        left->transform().SetPosition({-5, 0, 0});
        right->transform().SetPosition({5, 0, 0});
        auto* crowd = root->AddComponent<Core::Crowd>();
        crowd->playerCenter = center;
        crowd->leftBorder = left;
        crowd->rightBorder = right;
        crowd->playerTemplate = MakeTemplate("Member", [](engine::GameObject& m) {
            m.SetTag("Player");
            auto* clips = m.GetWorld().CreateGameObject("Model", &m.transform())->AddComponent<engine::VertexAnimationPlayer>();
            for (const char* clip : {"Running", "Idle", "Fight", "Cheering"}) clips->clips.push_back({clip});
        });
        Step();
        return crowd;
    }

    /// Grows or shrinks the crowd to n members and waits until they have all arrived.
    void SetCrowdSize(Core::Crowd& crowd, int n) {
        int now = crowd.MemberCount();
        if (n > now) crowd.IncreaseMember(n - now);
        if (n < now) crowd.DecreaseMember(now - n);
        WaitForCrowdSize(crowd, n);
    }
    void WaitForCrowdSize(Core::Crowd& crowd, int n) {
        for (int i = 0; i < 3000 && crowd.MemberCount() != n; ++i) Step();
        ASSERT_EQ(crowd.MemberCount(), n);
    }

    /// A box-shaped renderer of the given full size, centred on the object.
    static engine::MeshRenderer* AddBoxRenderer(engine::GameObject& object, engine::Vector3 size) {
        auto* renderer = object.AddComponent<engine::MeshRenderer>();
        renderer->size = size;
        return renderer;
    }
};

}  // namespace run_test
