/*
 * Binds the names used in content to members of the two camera components, so that parsed values
 * can be stored in them and bound actions can call them. Content depends on the strings, not on
 * the C++ identifiers, so changing a string breaks the content that uses it.
 */
#include "engine/camera/CameraTypes.h"

#include "engine/camera/Camera.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/content/TypeRegistry.h"

namespace engine {

void RegisterCameraTypes(content::TypeRegistry& registry) {
    registry.RegisterComponent<Camera>("Camera")
        .Field("orthographic", &Camera::orthographic)
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane);
    // The two object references go through the same Field call as plain numbers. Both methods take
    // no arguments, and BoundAction::Invoke looks them up by these strings.
    registry.RegisterComponent<VirtualCamera>("VirtualCamera")
        .Field("priority", &VirtualCamera::priority)
        .Field("follow", &VirtualCamera::follow)
        .Field("lookAt", &VirtualCamera::lookAt)
        .Field("followOffset", &VirtualCamera::followOffset)
        .Field("offsetInTargetSpace", &VirtualCamera::offsetInTargetSpace)
        .Field("damping", &VirtualCamera::damping)
        .Field("lookAtOffset", &VirtualCamera::lookAtOffset)
        .Field("lookAtDamping", &VirtualCamera::lookAtDamping)
        .Field("fieldOfView", &VirtualCamera::fieldOfView)
        .Field("orthographicSize", &VirtualCamera::orthographicSize)
        .Method("Prioritize", &VirtualCamera::Prioritize)
        .Method("SnapToTarget", &VirtualCamera::SnapToTarget);
}

}  // namespace engine
