#pragma once
// Registration of every engine component type, asset kind and codec with the content loader.

namespace engine {
namespace content {
class TypeRegistry;
}

void RegisterPhysicsTypes(content::TypeRegistry& registry);
void RegisterAnimTypes(content::TypeRegistry& registry);
void RegisterFxTypes(content::TypeRegistry& registry);
void RegisterCameraTypes(content::TypeRegistry& registry);
void RegisterRenderTypes(content::TypeRegistry& registry);
void RegisterUiTypes(content::TypeRegistry& registry);

/// Everything above, once per registry.
void RegisterEngineTypes(content::TypeRegistry& registry);
}  // namespace engine
