#include "engine/fx/FxTypes.h"

#include "engine/content/TypeRegistry.h"

namespace engine {

void RegisterFxTypes(content::TypeRegistry& registry) {
    // One statement per field: chained, g++ 12 at -O3 warns (wrongly) of an uninitialised name string.
    auto& type = registry.RegisterComponent<ParticleSystem>("ParticleSystem");
    type.Field("main", &ParticleSystem::main);
    type.Field("emission", &ParticleSystem::emission);
    type.Field("shape", &ParticleSystem::shape);
    type.Field("colorOverLifetime", &ParticleSystem::colorOverLifetime);
    type.Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime);
}

}  // namespace engine
