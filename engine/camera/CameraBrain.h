#pragma once
/// Puts the main camera on the live virtual camera, in step 6 of the frame (after LateUpdate, so
/// rigs see where their targets ended up). A change of live camera cuts, or blends over
/// defaultBlend seconds from wherever the main camera was.

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Subsystem.h"

namespace engine {

class Camera;
class VirtualCamera;

class CameraBrain final : public Subsystem {
public:
    static constexpr int kOrder = 200;

    /// Seconds of blend when the live camera changes; 0 cuts.
    float defaultBlend = 0;
    /// Damping and blends on unscaled time (they then go on while the game is paused).
    bool ignoreTimeScale = false;

    explicit CameraBrain(World& world) : Subsystem(world) {}

    /// The rig driving the main camera as of the last update; null when none is active.
    VirtualCamera* GetLiveCamera() const;
    bool IsBlending() const { return m_blending; }
    /// Cameras in the order they were added (for Camera::Main).
    const std::vector<Camera*>& Cameras() const { return m_cameras; }

    void OnLateUpdate() override;

private:
    friend class Camera;
    friend class VirtualCamera;
    void Add(Camera& camera);
    void Remove(Camera& camera);
    void Add(VirtualCamera& rig);
    void Remove(VirtualCamera& rig);
    uint64_t NextActivation() { return ++m_activations; }

    std::vector<Camera*> m_cameras;
    std::vector<VirtualCamera*> m_rigs;  // null where removed
    size_t m_freeRigSlots = 0;
    uint64_t m_activations = 0;
    Ref<VirtualCamera> m_live;
    bool m_blending = false;
    float m_blendTime = 0;
    Vector3 m_blendFromPosition{0.0f};
    Quaternion m_blendFromRotation{1, 0, 0, 0};
    float m_blendFromLens = 0;
};

}  // namespace engine
