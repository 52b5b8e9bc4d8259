#pragma once
// A level asset: the boss's life, the blocks that make the track, and the environment.

#include <string>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Scene.h"

namespace engine {
class World;
}

namespace Core {

enum class BackgroundView : int { WaterGreen = 0, WaterRed = 1, Bubbles = 2, CristalStones = 3, Spike = 4, WireFrame = 5 };

/// The sky a level shows: one colour, or a gradient from the horizon up. Content writes
/// {"color": [r, g, b]} or {"horizon": [r, g, b], "top": [r, g, b]}; null (or leaving it out) is no
/// sky of the level's own, and the sky stays as it was.
struct SkyboxMaterial {
    bool set = false;
    bool gradient = false;
    engine::Color color{0, 0, 0, 1};         ///< the solid sky
    engine::Color horizonColor{0, 0, 0, 1};  ///< the gradient at the horizon
    engine::Color topColor{0, 0, 0, 1};      ///< the gradient straight up
    friend bool operator==(const SkyboxMaterial&, const SkyboxMaterial&) = default;
};

/// Read-only content record (content/levels/NAME.json).
class Level {
public:
    std::string name;                        ///< the asset's name
    int bossLife = 100;
    std::vector<engine::Prefab> blockSequence;
    SkyboxMaterial skyboxMaterial;           ///< none by default
    bool enableFog = false;
    engine::Color fogColor{0, 0, 0, 0};
    std::pair<float, float> fogRange{0, 0};  ///< fog start and end distance
    BackgroundView backgroundView = BackgroundView::WaterGreen;
    engine::Color groundColor{0, 0, 0, 0};

    /// Applies the sky and (only when enabled) the fog to the world's render settings.
    void SetEnvironment(engine::World& world) const;
};

}  // namespace Core
