#pragma once
// Chooses the level asset for the current level number, lays the track, applies the environment
// and rebuilds everything for the next level or another try.

#include <functional>
#include <map>
#include <memory>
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
    static Bounds GetRendererBounds(engine::GameObject& object);
    void RebuildLevel();
    engine::Routine OnDestroyComplete(std::function<void()> callback);
};

}  // namespace Core
