// The crowd at 500, 2,000 and 5,000 members: one formation change (the slots computed and a tween
// started per member) and one whole frame (game update, the pull, the physics step).

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/anim/Tween.h"
#include "engine/anim/VertexAnimationPlayer.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Log.h"
#include "engine/render/MeshRenderer.h"
#include "game/crowd/Crowd.h"
#include "game/crowd/CrowdShape.h"
#include "game/progress/GameData.h"

namespace {

constexpr float kFrame = 0.02f;

engine::Prefab Member() {
    return engine::Prefab::FromFunction(
        "Member", [](engine::World& world, engine::Scene& scene, engine::Transform* parent) {
            engine::GameObject* m = world.CreateGameObject("Member", parent, &scene);
            m->SetActive(false);
            m->SetTag("Player");
            m->AddComponent<engine::Rigidbody>()->constraints = engine::RigidbodyConstraints::FreezeRotation;
            auto* capsule = m->AddComponent<engine::CapsuleCollider>();
            capsule->radius = 0.55f;
            capsule->height = 2.4f;
            capsule->center = {0, 1.2f, 0};
            auto* renderer = m->AddComponent<engine::MeshRenderer>();
            renderer->shape = engine::PrimitiveShape::Capsule;
            renderer->SetMaterial("Cell");
            auto* player = world.CreateGameObject("Model", &m->transform(), &scene)
                               ->AddComponent<engine::VertexAnimationPlayer>();
            for (const char* clip : {"Running", "Idle", "Fight", "Cheering"})
                player->clips.push_back({clip, 1.0f, true});
            return m;
        });
}

/// A standing crowd of `members` on a long track, gathered for a second.
struct CrowdWorld {
    explicit CrowdWorld(int members) {
        engine::Log::SetConsoleEnabled(false);
        GameData::ResetForTests();
        world = std::make_unique<engine::World>();
        GameData::Load(world->GetStore());
        GameData::SetStartCells(0);
        engine::GameObject* ground = world->CreateGameObject("Track");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<engine::BoxCollider>()->size = {60.0f, 1.0f, 200000.0f};
        engine::GameObject* center = world->CreateGameObject("Player Center");
        engine::GameObject* left = world->CreateGameObject("Left Border");
        left->transform().SetPosition({-25, 0, 0});
        engine::GameObject* right = world->CreateGameObject("Right Border");
        right->transform().SetPosition({25, 0, 0});
        world->CreateGameObject("Crowd Shape")->AddComponent<Core::CrowdShape>();
        crowd = world->CreateGameObject("Crowd")->AddComponent<Core::Crowd>();
        crowd->playerCenter = center;
        crowd->playerTemplate = Member();
        crowd->leftBorder = left;
        crowd->rightBorder = right;
        world->Tick(kFrame);
        // Many joining routines at once, so a big crowd forms in a few dozen frames.
        constexpr int kStreams = 100;
        for (int i = 0; i < kStreams; ++i)
            crowd->IncreaseMember(members / kStreams + (i < members % kStreams ? 1 : 0));
        for (int i = 0; i < members / kStreams + 50; ++i) world->Tick(kFrame);
    }
    ~CrowdWorld() {
        world.reset();
        GameData::ResetForTests();
    }
    std::unique_ptr<engine::World> world;
    Core::Crowd* crowd = nullptr;
};

void BM_FormationChange(benchmark::State& state) {
    CrowdWorld w(static_cast<int>(state.range(0)));
    bool up = true;
    for (auto _ : state) {
        if (up) {
            w.crowd->TransformCrowdUp();
        } else {
            w.crowd->TransformCrowdDown();
        }
        up = !up;
    }
    state.counters["members"] = static_cast<double>(w.crowd->MemberCount());
    state.counters["tweens"] = w.world->GetSubsystem<engine::TweenManager>().ActiveTweenCount();
}
BENCHMARK(BM_FormationChange)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_RunningFrame(benchmark::State& state) {
    CrowdWorld w(static_cast<int>(state.range(0)));
    w.crowd->StartRun();
    for (int i = 0; i < 50; ++i) w.world->Tick(kFrame);
    for (auto _ : state) w.world->Tick(kFrame);
    state.counters["members"] = static_cast<double>(w.crowd->MemberCount());
}
BENCHMARK(BM_RunningFrame)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
