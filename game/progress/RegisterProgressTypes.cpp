/*
 * Registers the progress components; GameManager's island load and unload become callable by name,
 * while GameData exposes no fields or methods.
 */
#include "engine/content/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"

void RegisterProgressTypes(engine::content::TypeRegistry& registry) {
    registry.RegisterComponent<GameData>("GameData");
    registry.RegisterComponent<GameManager>("GameManager")
        .Method("LoadBodyIsland", &GameManager::LoadBodyIsland)
        .Method("UnloadBodyIsland", &GameManager::UnloadBodyIsland);
}
