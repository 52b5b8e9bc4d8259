// The crowd at 500, 2,000 and 5,000 members: one formation change (the slots computed and a tween
// started per member) and one whole running frame (game update, the pull, the physics step), on
// a track wide enough for the crowd, with and without a member lost every frame (as a hazard
// takes them). Counters: members at the end, and the share of the crowd lost at the track's
// edges during the measured frames (zero when the track is wide enough).
//
// For instruction counts, the measured frames alone:
//     valgrind --tool=callgrind --toggle-collect='*MeasuredFrame*' crowd_bench --benchmark_filter=...

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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

/// Width of a track that holds a crowd of `members` gathered into its disc, with room to spare.
float TrackWidthFor(int members) {
    return std::max(60.0f, 2.0f * 0.6f * std::sqrt(static_cast<float>(members)) + 30.0f);
}

/// A standing crowd of `members` on a long track, gathered for a second.
struct CrowdWorld {
    explicit CrowdWorld(int members) {
        const float width = TrackWidthFor(members);
        engine::Log::SetConsoleEnabled(false);
        GameData::ResetForTests();
        world = std::make_unique<engine::World>();
        GameData::Load(world->GetStore());
        GameData::SetStartCells(0);
        engine::GameObject* ground = world->CreateGameObject("Track");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<engine::BoxCollider>()->size = {width, 1.0f, 200000.0f};
        engine::GameObject* center = world->CreateGameObject("Player Center");
        engine::GameObject* left = world->CreateGameObject("Left Border");
        left->transform().SetPosition({-0.5f * width + 5.0f, 0, 0});
        engine::GameObject* right = world->CreateGameObject("Right Border");
        right->transform().SetPosition({0.5f * width - 5.0f, 0, 0});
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

/// One frame of the measured loop (a function of its own, so an instruction count can be taken
/// over the measured frames alone).
[[gnu::noinline]] void MeasuredFrame(engine::World& world, Core::Crowd* crowd, int lose) {
    if (lose > 0) {
        // A member anywhere in the crowd, as a hazard at its edge or a door in its middle takes one.
        const size_t k = static_cast<size_t>(lose) * 7919u % crowd->members.size();
        crowd->DecreaseMember(crowd->members[k].Get());
    }
    world.Tick(kFrame);
}

constexpr int kMeasuredFrames = 100;

void RunningFrame(benchmark::State& state, bool losses) {
    const int members = static_cast<int>(state.range(0));
    CrowdWorld w(members);
    w.crowd->StartRun();
    for (int i = 0; i < 50; ++i) w.world->Tick(kFrame);
    const int before = w.crowd->MemberCount();
    int lost = 0;
    for (auto _ : state) MeasuredFrame(*w.world, w.crowd, losses ? ++lost : 0);
    state.counters["members"] = static_cast<double>(w.crowd->MemberCount());
    // Whoever is gone and was not taken on purpose fell off the track.
    state.counters["edgeLoss"] = static_cast<double>(before - lost - w.crowd->MemberCount()) / members;
}

void BM_RunningFrame(benchmark::State& state) {
    RunningFrame(state, false);
}
void BM_RunningFrameWithLosses(benchmark::State& state) {
    RunningFrame(state, true);
}
void FrameSizes(benchmark::internal::Benchmark* b) {
    b->Arg(500)->Arg(2000)->Arg(5000)->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);
    b->Repetitions(3);
    b->ComputeStatistics("min",
                         [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
BENCHMARK(BM_RunningFrame)->Apply(FrameSizes);
BENCHMARK(BM_RunningFrameWithLosses)->Apply(FrameSizes);

}  // namespace

BENCHMARK_MAIN();
