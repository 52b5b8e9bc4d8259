#pragma once
// A headless world with the player's crowd built in code: the centre, two border markers, the
// formation calculator and a member template like the shipped one (an upright capsule tagged
// "Player" with a rigidbody, and a first child with the four clips). Frames are 0.02 s, so each
// Tick runs exactly one physics step.

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/VertexAnimationPlayer.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/MemoryPreferenceStore.h"
#include "engine/platform/WallClock.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "game/crowd/Crowd.h"
#include "game/crowd/CrowdShape.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"

namespace cellstorm::test {

struct RigOptions {
    float leftBorder = -5.0f;
    float rightBorder = 5.0f;
    /// Members joining at set-up (StartCells).
    int startCells = 1;
    /// Clip names of the member's vertex animation player.
    std::vector<std::string> clips = {"Running", "Idle", "Fight", "Cheering"};
    /// A static floor under the track (members stand on it instead of falling).
    bool ground = true;
};

inline engine::DateTime RigClockStart() {
    return engine::DateTime::FromCivil(2025, 1, 1, 12, 0, 0);
}

/// The member template: inactive, so each copy starts its default clip when the crowd activates it.
inline engine::Prefab MemberTemplate(std::vector<std::string> clips) {
    return engine::Prefab::FromFunction(
        "Member", [clips](engine::World& world, engine::Scene& scene, engine::Transform* parent) {
            engine::GameObject* member = world.CreateGameObject("Member", parent, &scene);
            member->SetActive(false);
            member->SetTag("Player");
            member->transform().SetLocalPosition({0.0f, 1.0f, 0.0f});
            auto* body = member->AddComponent<engine::Rigidbody>();
            body->constraints = engine::RigidbodyConstraints::FreezeRotation;
            auto* capsule = member->AddComponent<engine::CapsuleCollider>();
            capsule->radius = 0.55f;
            capsule->height = 2.0f;
            auto* renderer = member->AddComponent<engine::MeshRenderer>();
            renderer->shape = engine::PrimitiveShape::Capsule;
            renderer->SetMaterial("Cell", engine::Color(0.9f, 0.2f, 0.3f, 1.0f));
            engine::GameObject* model = world.CreateGameObject("Model", &member->transform(), &scene);
            auto* player = model->AddComponent<engine::VertexAnimationPlayer>();
            for (const std::string& name : clips) player->clips.push_back({name, 1.0f, true});
            return member;
        });
}

class CrowdRig {
public:
    explicit CrowdRig(RigOptions options = {}) : m_options(std::move(options)) {
        GameData::ResetForTests();
        GameManager::IsGameOver = false;
        engine::WorldConfig config;
        config.seed = 7;
        config.store = std::make_unique<engine::MemoryPreferenceStore>();
        auto clock = std::make_unique<engine::ManualWallClock>(RigClockStart());
        m_clock = clock.get();
        config.clock = std::move(clock);
        world = std::make_unique<engine::World>(std::move(config));
        world->GetTime().fixedDeltaTime = kFrame;

        GameData::Load(world->GetStore());
        GameData::SetStartCells(m_options.startCells);

        if (m_options.ground) {
            engine::GameObject* ground = world->CreateGameObject("Ground");
            ground->transform().SetPosition({0.0f, -0.5f, 0.0f});
            ground->AddComponent<engine::BoxCollider>()->size = {200.0f, 1.0f, 2000.0f};
        }
        center = world->CreateGameObject("Player Center");
        left = world->CreateGameObject("Left Border");
        left->transform().SetPosition({m_options.leftBorder, 0.0f, 0.0f});
        right = world->CreateGameObject("Right Border");
        right->transform().SetPosition({m_options.rightBorder, 0.0f, 0.0f});

        shape = world->CreateGameObject("Crowd Shape")->AddComponent<Core::CrowdShape>();
        crowd = world->CreateGameObject("Crowd")->AddComponent<Core::Crowd>();
        crowd->playerCenter = center;
        crowd->playerTemplate = MemberTemplate(m_options.clips);
        crowd->leftBorder = left;
        crowd->rightBorder = right;
    }

    ~CrowdRig() {
        world.reset();
        GameData::ResetForTests();
        GameManager::IsGameOver = false;
    }

    static constexpr float kFrame = 0.02f;

    /// Ticks n frames of kFrame seconds; the wall clock moves along with them.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            m_clock->Advance(kFrame);
            world->Tick(kFrame);
        }
    }
    /// Ticks until game time has advanced by at least seconds.
    void StepSeconds(double seconds) { Step(static_cast<int>(seconds / kFrame + 0.5)); }

    engine::ManualWallClock& Clock() { return *m_clock; }
    engine::Input& Input() { return world->GetInput(); }
    engine::Vector3 CenterPosition() const { return center->transform().GetPosition(); }

    std::vector<engine::GameObject*> Members() const {
        std::vector<engine::GameObject*> out;
        for (const auto& m : crowd->members) out.push_back(m.Get());
        return out;
    }
    static engine::Rigidbody* Body(engine::GameObject* member) {
        return member->GetComponent<engine::Rigidbody>();
    }
    std::string ClipOf(engine::GameObject* member) const {
        const engine::VertexAnimationClip* clip = crowd->GetAnimator(member)->GetCurrentClip();
        return clip ? clip->name : std::string();
    }

    std::unique_ptr<engine::World> world;
    engine::GameObject* center = nullptr;
    engine::GameObject* left = nullptr;
    engine::GameObject* right = nullptr;
    Core::CrowdShape* shape = nullptr;
    Core::Crowd* crowd = nullptr;

private:
    RigOptions m_options;
    engine::ManualWallClock* m_clock = nullptr;
};

}  // namespace cellstorm::test
