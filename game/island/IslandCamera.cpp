/*
 * Lends the island camera's orthographic projection to the main camera while enabled, and puts the
 * saved projection back when disabled.
 */
#include "game/island/IslandCamera.h"

#include "engine/camera/Camera.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"

namespace Island {

void IslandCamera::OnEnable() {
    auto* own = GetComponent<engine::Camera>();
    engine::Camera* main = engine::Camera::Main(GetWorld());
    if (!own || !main || main == own) {
        if (!own) engine::Log::Warning("IslandCamera '{}': no Camera beside it", GetName());
        return;
    }
    // The old values must be read before the overwrite below, or OnDisable would restore the
    // island's own projection.
    m_main = main;
    m_mainWasOrthographic = main->orthographic;
    m_mainSize = main->orthographicSize;
    main->orthographic = true;
    main->orthographicSize = own->orthographicSize;
    // The live rig writes its size into the main camera every frame; keep it the fitted one.
    if (auto* rig = GetComponent<engine::VirtualCamera>()) rig->orthographicSize = own->orthographicSize;
}

void IslandCamera::OnDisable() {
    engine::Camera* main = m_main.Get();
    // Unset when OnEnable changed nothing, or null when the main camera is gone; there is then
    // nothing to restore.
    if (!main) return;
    main->orthographic = m_mainWasOrthographic;
    main->orthographicSize = m_mainSize;
    m_main = nullptr;
}

}  // namespace Island
