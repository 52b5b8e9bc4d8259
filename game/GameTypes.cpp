/*
 * Gathers the registration functions of the game's folders into one call, so that the content
 * loader learns all their types in a fixed order.
 */
#include "game/GameTypes.h"

void RegisterGameTypes(engine::content::TypeRegistry& registry) {
    RegisterCrowdTypes(registry);
    RegisterUtilTypes(registry);
    RegisterProgressTypes(registry);
    RegisterAnalyticsTypes(registry);
    RegisterTrackTypes(registry);
    RegisterHazardTypes(registry);
    RegisterLevelTypes(registry);
    RegisterGameUiTypes(registry);
    RegisterAdsTypes(registry);
    RegisterOpponentTypes(registry);
    RegisterIslandTypes(registry);
}
