#pragma once
/// The camera the scene is drawn from, and the conversions between world and screen.
///
/// Cameras look along their object's +z with +y up; screen points are in pixels with the origin
/// at the bottom-left (like Input), over the world's screen size. The desktop player draws from
/// Camera::Main(world); virtual cameras (VirtualCamera, CameraBrain) move it.

#include "engine/camera/Ray.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class CameraBrain;

class Camera final : public Component {
public:
    /// The tag that marks the main camera.
    static constexpr const char* kMainCameraTag = "MainCamera";

    bool orthographic = false;
    /// Vertical field of view in degrees (perspective).
    float fieldOfView = 60;
    /// Half the view's height in world units (orthographic).
    float orthographicSize = 5;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;

    /// The first enabled camera on an active object tagged "MainCamera", in the order cameras were
    /// added; null when there is none.
    static Camera* Main(World& world);

    /// Screen width over height.
    float GetAspect() const;
    float PixelWidth() const;
    float PixelHeight() const;

    /// Pixels from the bottom-left in x and y; z is the distance in front of the camera along its
    /// forward axis (negative behind it).
    Vector3 WorldToScreenPoint(const Vector3& worldPoint) const;
    /// The point z units in front of the camera under screen pixel (x, y).
    Vector3 ScreenToWorldPoint(const Vector3& screenPoint) const;
    /// The ray from the near plane through a screen pixel.
    Ray ScreenPointToRay(const Vector2& screenPoint) const;
    /// Like WorldToScreenPoint, with x and y over the screen in 0..1.
    Vector3 WorldToViewportPoint(const Vector3& worldPoint) const;

    /// World to camera space (camera at the origin looking along +z).
    Matrix4 GetViewMatrix() const;
    /// Camera space to clip space (x, y and z in -1..1 inside the view), at the screen's aspect.
    Matrix4 GetProjectionMatrix() const;

protected:
    void OnAttach() override;
    void OnDetach() override;

private:
    friend class CameraBrain;
    CameraBrain* m_brain = nullptr;
};

}  // namespace engine
