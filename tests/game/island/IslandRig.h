#pragma once
// A headless world holding a body island built in code: the island with its cell container (one
// inactive extra child), a cell template, a ring of way points, and body parts with their
// buildings, tips and spawners added on demand. Frames are 0.02 s, so each Tick runs one physics
// step; the wall clock only moves when a test moves it.

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/MemoryPreferenceStore.h"
#include "engine/platform/WallClock.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/ProgressBar.h"
#include "game/analytics/TrackingProxy.h"
#include "game/island/BodyIsland.h"
#include "game/island/Cell.h"
#include "game/island/CellSpawner.h"
#include "game/progress/GameData.h"
#include "sdk/attribution/EventLogAttribution.h"

namespace cellstorm::test {

constexpr float kFrame = 0.02f;

inline engine::DateTime IslandClockStart() { return engine::DateTime::FromCivil(2024, 12, 18, 21, 5, 7); }

/// The wandering cell: inactive, a walker on a body without gravity.
inline engine::Prefab CellTemplate() {
    return engine::Prefab::FromFunction("Cell", [](engine::World& world, engine::Scene& scene, engine::Transform* parent) {
        engine::GameObject* cell = world.CreateGameObject("Cell", parent, &scene);
        cell->SetActive(false);
        cell->transform().SetLocalPosition({0.0f, 0.5f, 0.0f});
        auto* body = cell->AddComponent<engine::Rigidbody>();
        body->useGravity = false;
        cell->AddComponent<Island::Cell>();
        return cell;
    });
}

/// A body part's scene objects: the building with its spawner and labels, and the tip.
struct PartObjects {
    engine::GameObject* building = nullptr;
    engine::GameObject* tip = nullptr;
    Island::CellSpawner* spawner = nullptr;
    engine::ui::Text* amountText = nullptr;
    engine::ui::Text* tipText = nullptr;
    engine::ui::ProgressBar* bar = nullptr;

    engine::GameObject* Tip(const char* path) const { return &tip->transform().Find(path)->gameObject(); }
    engine::ui::Text* TipText(const char* path) const { return Tip(path)->GetComponent<engine::ui::Text>(); }
    engine::ui::Button* UnlockButton() const {
        return Tip(Island::BodyIsland::kUnlockButtonPath)->GetComponent<engine::ui::Button>();
    }
};

class IslandRig {
public:
    IslandRig() {
        GameData::ResetForTests();
        Island::BodyIsland::ClaimAmount = 0;
        engine::WorldConfig config;
        config.seed = 11;
        auto storeOwned = std::make_unique<engine::MemoryPreferenceStore>();
        store = storeOwned.get();
        config.store = std::move(storeOwned);
        auto clockOwned = std::make_unique<engine::ManualWallClock>(IslandClockStart());
        clock = clockOwned.get();
        config.clock = std::move(clockOwned);
        world = std::make_unique<engine::World>(std::move(config));
        Tracking::TrackingProxy::SetSdk(&events);
        world->CreateGameObject("Game Data")->AddComponent<GameData>();
    }
    ~IslandRig() {
        world.reset();
        Tracking::TrackingProxy::SetSdk(nullptr);
        GameData::ResetForTests();
        Island::BodyIsland::ClaimAmount = 0;
    }
    IslandRig(const IslandRig&) = delete;
    IslandRig& operator=(const IslandRig&) = delete;

    /// The island with `wayPointCount` way points on a circle of radius 10, each linked to its two
    /// neighbours. Parts are added with AddPart before Build wakes everything.
    void BeginIsland(int wayPointCount = 4) {
        m_batch = std::make_unique<engine::World::ActivationBatch>(*world);
        root = world->CreateGameObject("Island");
        island = root->AddComponent<Island::BodyIsland>();
        container = world->CreateGameObject("Cells", &root->transform());
        world->CreateGameObject("Spare", &container->transform())->SetActive(false);
        island->cellContainer = container;
        island->playerCell = CellTemplate();
        for (int i = 0; i < wayPointCount; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(wayPointCount);
            engine::GameObject* o = world->CreateGameObject("WP " + std::to_string(i), &root->transform());
            o->transform().SetPosition({10.0f * std::cos(a), 0.0f, 10.0f * std::sin(a)});
            points.push_back(o->AddComponent<Island::WayPoint>());
        }
        for (size_t i = 0; i < points.size(); ++i) {
            points[i]->linkedPoints = {points[(i + 1) % points.size()], points[(i + points.size() - 1) % points.size()]};
            island->wayPoints.emplace_back(points[i]);
        }
    }

    /// A configured part; its building (with the spawner inside) starts hidden, as in content.
    PartObjects& AddPart(BodyPart part, int unlockLevel, int unlockPoint) {
        PartObjects& p = parts[static_cast<int>(part)];
        const std::string name(ToString(part));
        p.building = world->CreateGameObject(name, &root->transform());
        p.building->SetActive(false);
        engine::GameObject* spawnerObject = world->CreateGameObject("Spawner", &p.building->transform());
        p.spawner = spawnerObject->AddComponent<Island::CellSpawner>();
        p.spawner->bodyPart = part;
        p.amountText = world->CreateGameObject("Amount", &spawnerObject->transform())->AddComponent<engine::ui::Text>();
        p.tipText = world->CreateGameObject("Tip", &spawnerObject->transform())->AddComponent<engine::ui::Text>();
        p.bar = world->CreateGameObject("Bar", &spawnerObject->transform())->AddComponent<engine::ui::ProgressBar>();
        p.spawner->amountText = p.amountText;
        p.spawner->tipText = p.tipText;
        p.spawner->progressBar = p.bar;
        island->cellSpawners.emplace_back(p.spawner);

        p.tip = world->CreateGameObject(name + " Tip", &root->transform());
        engine::GameObject* require = world->CreateGameObject("Require", &p.tip->transform());
        world->CreateGameObject("Level", &p.tip->transform());
        world->CreateGameObject("Text (TMP)", &require->transform())->AddComponent<engine::ui::Text>();
        engine::GameObject* unlock = world->CreateGameObject("Unlock", &require->transform());
        world->CreateGameObject("Text (TMP)", &unlock->transform())->AddComponent<engine::ui::Text>();
        world->CreateGameObject("UIButton - Unlock", &unlock->transform())->AddComponent<engine::ui::Button>();

        island->Configs[part] = Island::BodyPartConfig{p.building, p.tip, unlockLevel, unlockPoint};
        return p;
    }

    /// Wakes the island; the first frame then runs its Start (and the shown spawners').
    void Build() { m_batch.reset(); }
    void Tick(int frames = 1) {
        for (int i = 0; i < frames; ++i) world->Tick(kFrame);
    }
    /// Stores a record as the spawner would have left it `secondsAgo` before now.
    void StoreRecord(BodyPart part, int amount, double secondsAgo) {
        Island::SpawnRecord r;
        r.bodyPart = part;
        r.amount = amount;
        r.spawnTime = clock->Now() - secondsAgo;
        store->SetString(Island::SpawnRecord::KeyFor(part), r.ToJson());
    }
    std::optional<Island::SpawnRecord> StoredRecord(BodyPart part) const {
        std::optional<std::string> text = store->GetString(Island::SpawnRecord::KeyFor(part));
        return text ? Island::SpawnRecord::FromJson(*text) : std::nullopt;
    }
    /// The values of the analytics events sent under `name`, oldest first.
    std::vector<std::string> EventValues(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& e : events.Events()) {
            if (e.name == name) out.push_back(e.parameters.at(name));
        }
        return out;
    }

    attribution::EventLogAttribution events;
    engine::MemoryPreferenceStore* store = nullptr;
    engine::ManualWallClock* clock = nullptr;
    std::unique_ptr<engine::World> world;
    engine::GameObject* root = nullptr;
    Island::BodyIsland* island = nullptr;
    engine::GameObject* container = nullptr;
    std::vector<Island::WayPoint*> points;
    PartObjects parts[6];

private:
    std::unique_ptr<engine::World::ActivationBatch> m_batch;
};

}  // namespace cellstorm::test
