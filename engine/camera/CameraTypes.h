#pragma once
/// Content names for cameras.
///
///     {"type": "Camera", "fieldOfView": 55, "farClipPlane": 400}
///     {"type": "VirtualCamera", "priority": 10, "follow": "Crowd", "lookAt": "Crowd",
///      "followOffset": [0, 9, -11], "damping": [0.4, 0, 0]}

namespace engine::content {
class TypeRegistry;
}

namespace engine {

/// Registers Camera ("Camera") and VirtualCamera ("VirtualCamera", method "Prioritize").
void RegisterCameraTypes(content::TypeRegistry& registry);

}  // namespace engine
