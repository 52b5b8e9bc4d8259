#pragma once
// The island's view: while the island is loaded the main camera looks through the island's own
// orthographic camera.

#include "engine/core/Component.h"
#include "game/EngineFwd.h"

namespace Island {

/// Sits beside the island's orthographic Camera (fitted to the screen width by FixCameraWidth) and
/// its high-priority VirtualCamera, which puts the main camera on the island's pose. While this is
/// enabled the main camera projects orthographically with the island camera's size; when it goes
/// (the island unloads) the main camera gets its own projection back.
class IslandCamera : public engine::Behaviour {
public:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Ref<engine::Camera> m_main;
    bool m_mainWasOrthographic = false;
    float m_mainSize = 0;
};

}  // namespace Island
