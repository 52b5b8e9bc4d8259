#pragma once
// Chooses the level asset for the current level number, lays the track, applies the environment
// and rebuilds everything for the next level or another try.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "game/EngineFwd.h"
#include "game/level/Level.h"

namespace Core {

/// World-space axis-aligned bounds: a centre and half-extents.
struct Bounds {
    engine::Vector3 center{0.0f};
    engine::Vector3 extents{0.0f};
};

class LevelManager : public engine::Behaviour {
public:
    static engine::Ref<LevelManager> Instance;
    /// Called each time a level has been laid and its environment applied (tools that watch the
    /// game, such as the headless trace); empty by default.
    static std::function<void(const LevelManager&)> BuiltListener;

    engine::Ref<engine::GameObject> blockContainer;
    std::shared_ptr<const Level> currentLevel;
    engine::Ref<engine::Material> groundMaterial;
    std::map<BackgroundView, engine::Ref<engine::GameObject>> BackgroundViewMap;
    std::vector<std::shared_ptr<const Level>> levels;
    engine::Vector3 lastBlockEndPos{0.0f};

    void Awake() override;
    void Start() override;

    void LoadLevel();
    void UpdateCurrentLevel();
    void BuildBlocks();
    void RefreshEnv();
    /// World bounds of the mesh renderer on the object itself; zero extents at the object's position
    /// when it has none (TryGetRendererBounds tells the two apart).
    static Bounds GetRendererBounds(engine::GameObject& object);
    static std::optional<Bounds> TryGetRendererBounds(engine::GameObject& object);
    void RebuildLevel();
    engine::Routine OnDestroyComplete(std::function<void()> callback);

    /// Part of the starter block's name; the starter block survives every rebuild.
    static constexpr std::string_view kStarterBlockName = "Starter Cude";
    /// Part of the name of a final block that ends in the blood tunnel.
    static constexpr std::string_view kNormalBlockName = "Normal";
    /// How far a final block is moved after it has been laid end to end.
    static constexpr engine::Vector3 kNormalFinalShift{0.0f, -1.0f, 10.0f};
    static constexpr engine::Vector3 kOtherFinalShift{0.0f, -1.0f, -2.5f};
    /// Seconds between checks that the old blocks are gone.
    static constexpr float kDestroyPollInterval = 0.2f;

private:
    /// The wait of the last rebuild; a second rebuild replaces it, so only one new track is laid.
    engine::RoutineId m_rebuildWait;
};

}  // namespace Core
