/*
 * Converts between world, viewport and screen space for a left-handed camera looking along its
 * local +z axis, and finds the main camera. Screen size comes from the world's input, and the
 * transform contributes position and rotation but not scale. ScreenToWorldPoint undoes
 * WorldToScreenPoint, and rays build on it. Cameras join the CameraBrain when attached and leave
 * it when detached, and Main searches that list.
 */
#include "engine/camera/Camera.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/camera/CameraBrain.h"
#include "engine/core/World.h"

namespace engine {

Camera* Camera::Main(World& world) {
    const CameraBrain* brain = world.FindSubsystem<CameraBrain>();
    if (!brain) return nullptr;
    for (Camera* c : brain->Cameras()) {
        const GameObject& o = c->gameObject();
        // The first match in the brain's order wins; a camera whose destruction is requested is
        // passed over even while still listed.
        if (c->IsEnabled() && o.IsActiveInHierarchy() && !o.IsDestroyRequested() &&
            o.CompareTag(kMainCameraTag)) {
            return c;
        }
    }
    return nullptr;
}

float Camera::PixelWidth() const {
    // At least 1 pixel, so the aspect and the screen conversions never divide by zero.
    return static_cast<float>(std::max(1, GetWorld().GetInput().ScreenWidth()));
}
float Camera::PixelHeight() const {
    return static_cast<float>(std::max(1, GetWorld().GetInput().ScreenHeight()));
}
float Camera::GetAspect() const {
    return PixelWidth() / PixelHeight();
}

Matrix4 Camera::GetViewMatrix() const {
    const Quaternion rotation = transform().GetRotation();
    return glm::mat4_cast(glm::inverse(rotation)) * glm::translate(Matrix4(1.0f), -transform().GetPosition());
}

Matrix4 Camera::GetProjectionMatrix() const {
    const float aspect = GetAspect();
    if (orthographic) {
        // This is half the visible height: size 5 at aspect 2 shows 20 by 10 units.
        const float h = orthographicSize;
        return glm::orthoLH_NO(-h * aspect, h * aspect, -h, h, nearClipPlane, farClipPlane);
    }
    return glm::perspectiveLH_NO(fieldOfView * math::kDegToRad, aspect, nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& worldPoint) const {
    const Vector3 local = glm::inverse(transform().GetRotation()) * (worldPoint - transform().GetPosition());
    const Vector4 clip = GetProjectionMatrix() * Vector4(local, 1.0f);
    float w = clip.w;
    // In perspective w is the view depth, so a point level with the camera would divide by zero;
    // the tiny replacement keeps the sign.
    if (std::fabs(w) < 1e-12f) w = w < 0 ? -1e-12f : 1e-12f;
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, local.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& worldPoint) const {
    const Vector3 v = WorldToViewportPoint(worldPoint);
    return {v.x * PixelWidth(), v.y * PixelHeight(), v.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screenPoint) const {
    const float nx = screenPoint.x / PixelWidth() * 2.0f - 1.0f;
    const float ny = screenPoint.y / PixelHeight() * 2.0f - 1.0f;
    const float aspect = GetAspect();
    const float depth = screenPoint.z;
    Vector3 local;
    if (orthographic) {
        local = {nx * orthographicSize * aspect, ny * orthographicSize, depth};
    } else {
        // With a 90 degree field of view tanHalf is 1, so nx 0.5 at aspect 2 and depth 10 gives a
        // local x of 10.
        const float tanHalf = std::tan(fieldOfView * math::kDegToRad * 0.5f);
        local = {nx * tanHalf * aspect * depth, ny * tanHalf * depth, depth};
    }
    return transform().GetPosition() + transform().GetRotation() * local;
}

Ray Camera::ScreenPointToRay(const Vector2& screenPoint) const {
    Ray ray;
    ray.origin = ScreenToWorldPoint({screenPoint.x, screenPoint.y, nearClipPlane});
    // The origin lies on the near plane, so in perspective the line from the camera to it gives
    // the direction; that needs a nonzero nearClipPlane.
    ray.direction =
        orthographic ? transform().Forward() : math::Normalize(ray.origin - transform().GetPosition());
    return ray;
}

void Camera::OnAttach() {
    m_brain = &GetWorld().GetSubsystem<CameraBrain>();
    m_brain->Add(*this);
}

void Camera::OnDetach() {
    if (m_brain) m_brain->Remove(*this);
    m_brain = nullptr;
}

}  // namespace engine
