#pragma once
// Registration of every game component type and asset kind with the content loader.

namespace engine::content {
class TypeRegistry;
}

// One per game folder; each registers its types' settings fields, bindable methods and enums.
void RegisterCrowdTypes(engine::content::TypeRegistry& registry);      // game/crowd
void RegisterUtilTypes(engine::content::TypeRegistry& registry);       // game/util
void RegisterProgressTypes(engine::content::TypeRegistry& registry);   // game/progress
void RegisterAnalyticsTypes(engine::content::TypeRegistry& registry);  // game/analytics (may be empty)
void RegisterTrackTypes(engine::content::TypeRegistry& registry);      // game/track
void RegisterHazardTypes(engine::content::TypeRegistry& registry);     // game/track: hazards, triggers, props
void RegisterLevelTypes(engine::content::TypeRegistry& registry);      // game/level
void RegisterGameUiTypes(engine::content::TypeRegistry& registry);     // game/ui
void RegisterAdsTypes(engine::content::TypeRegistry& registry);        // game/ads
void RegisterOpponentTypes(engine::content::TypeRegistry& registry);   // game/opponents
void RegisterIslandTypes(engine::content::TypeRegistry& registry);     // game/island

/// Every game type, after the engine's own.
void RegisterGameTypes(engine::content::TypeRegistry& registry);
