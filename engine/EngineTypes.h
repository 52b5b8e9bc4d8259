#pragma once
// Registration of every engine component type, asset kind and codec with the content loader, and
// the wiring that a world loading content needs.

namespace engine {
class World;
namespace content {
class TypeRegistry;
class Library;
}  // namespace content
namespace ui {
void RegisterUiTypes(content::TypeRegistry& registry);
}

void RegisterPhysicsTypes(content::TypeRegistry& registry);
void RegisterAnimTypes(content::TypeRegistry& registry);
void RegisterFxTypes(content::TypeRegistry& registry);
void RegisterCameraTypes(content::TypeRegistry& registry);
void RegisterRenderTypes(content::TypeRegistry& registry);

/// Everything above, once per registry.
void RegisterEngineTypes(content::TypeRegistry& registry);

/// Connects a world to content: scenes load from the library, clip events call the methods
/// registered in its registry, and world-space canvases project through the main camera.
/// The library must outlive the world.
void ConnectWorldToContent(World& world, const content::Library& library);
}  // namespace engine
