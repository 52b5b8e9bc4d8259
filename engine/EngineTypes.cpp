#include "engine/EngineTypes.h"

#include <memory>

#include "engine/anim/AnimTypes.h"
#include "engine/anim/Animator.h"
#include "engine/camera/Camera.h"
#include "engine/content/Library.h"
#include "engine/core/World.h"
#include "engine/ui/UiSystem.h"

namespace engine {

void RegisterEngineTypes(content::TypeRegistry& registry) {
    RegisterPhysicsTypes(registry);
    RegisterRenderTypes(registry);
    RegisterAnimTypes(registry);
    RegisterFxTypes(registry);
    RegisterCameraTypes(registry);
    ui::RegisterUiTypes(registry);
}

void ConnectWorldToContent(World& world, const content::Library& library) {
    world.SetSceneProvider(std::shared_ptr<const SceneProvider>(&library, [](const SceneProvider*) {}));
    world.GetSubsystem<AnimatorSystem>().SetEventDispatcher(MakeRegisteredMethodDispatcher(library.Registry()));
    World* w = &world;
    world.GetSubsystem<ui::UiSystem>().SetDefaultWorldCamera([w](const Vector3& p) {
        Camera* cam = Camera::Main(*w);
        return cam ? cam->WorldToScreenPoint(p) : Vector3(p.x, p.y, 1.0f);
    });
}

}  // namespace engine
