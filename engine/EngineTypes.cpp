#include "engine/EngineTypes.h"

namespace engine {

void RegisterEngineTypes(content::TypeRegistry& registry) {
    RegisterPhysicsTypes(registry);
    RegisterRenderTypes(registry);
    RegisterAnimTypes(registry);
    RegisterFxTypes(registry);
    RegisterCameraTypes(registry);
    RegisterUiTypes(registry);
}

}  // namespace engine
