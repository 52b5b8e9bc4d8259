#include "game/GameTypes.h"

// TrackingProxy is a static facade with nothing to place in a scene.
void RegisterAnalyticsTypes(engine::content::TypeRegistry& registry) {
    (void)registry;
}
