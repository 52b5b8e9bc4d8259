#include "game/level/Level.h"

#include "engine/core/World.h"
#include "engine/render/RenderSettings.h"

namespace Core {

void Level::SetEnvironment(engine::World& world) const {
    engine::RenderSettings& settings = world.GetSubsystem<engine::RenderSettings>();
    if (skyboxMaterial.set) {
        if (skyboxMaterial.gradient) {
            settings.skyMode = engine::SkyMode::Gradient;
            settings.skyHorizonColor = skyboxMaterial.horizonColor;
            settings.skyTopColor = skyboxMaterial.topColor;
        } else {
            settings.skyMode = engine::SkyMode::Solid;
            settings.skyColor = skyboxMaterial.color;
        }
    }
    settings.fog = enableFog;
    // With fog off the colour and distances of the level before stay as they were.
    if (enableFog) {
        settings.fogColor = fogColor;
        settings.fogStartDistance = fogRange.first;
        settings.fogEndDistance = fogRange.second;
    }
}

}  // namespace Core
