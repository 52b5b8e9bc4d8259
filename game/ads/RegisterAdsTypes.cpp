#include "engine/content/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/ads/AdManager.h"
#include "game/ads/MaxAd.h"

void RegisterAdsTypes(engine::content::TypeRegistry& registry) {
    // The facade has no settings: everything it holds is static and filled by the ad adapter.
    registry.RegisterComponent<Monetize::AdManager>("AdManager");
    RegisterMaxAdType(registry);
}
