#pragma once
/// A camera rig: where the main camera should be and where it should look. The CameraBrain moves
/// every active virtual camera each frame (after LateUpdate) and puts the main camera on the live
/// one: the highest priority among the active and enabled ones, and among equals the one activated
/// last. So activating a boss camera of equal priority takes over, and deactivating it hands back.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace engine {

class CameraBrain;

class VirtualCamera final : public Component {
public:
    int priority = 10;
    /// Followed at followOffset; without one the rig stays where its object is.
    Ref<GameObject> follow;
    /// Looked at (plus lookAtOffset); without one the rig keeps its object's rotation.
    Ref<GameObject> lookAt;
    Vector3 followOffset{0, 5, -10};
    /// Turn followOffset with the follow target's rotation (otherwise it is in world axes).
    bool offsetInTargetSpace = false;
    /// Per world axis: seconds in which the rig closes 99 % of the gap to its follow point; 0 is rigid.
    Vector3 damping{0.0f};
    Vector3 lookAtOffset{0.0f};
    /// Seconds in which the rig turns 99 % of the way to its look-at target; 0 turns at once.
    float lookAtDamping = 0;
    /// While live, the main camera's field of view (perspective) or size (orthographic); 0 leaves
    /// the camera's own.
    float fieldOfView = 0;
    float orthographicSize = 0;

    /// This rig drives the main camera (as of the brain's last update).
    bool IsLive() const;
    /// Goes ahead of the other rigs of the same priority, as if activated now.
    void Prioritize();
    /// The next update puts the rig straight on its follow point and target, without damping.
    void SnapToTarget() { m_needsSnap = true; }

protected:
    void OnAttach() override;
    void OnDetach() override;
    void OnActivationChanged() override;

private:
    friend class CameraBrain;
    bool IsActiveAndEnabled() const;
    void UpdatePose(float deltaTime);
    /// The share of a gap closed this frame for a damping of `damping` seconds (slot 0-2 the
    /// follow axes, 3 the look-at); kept while the damping and the frame time stay the same.
    float Damp(int slot, float damping, float deltaTime);

    CameraBrain* m_brain = nullptr;
    size_t m_slot = static_cast<size_t>(-1);
    uint64_t m_activation = 0;  // order of the last activation, for ties
    bool m_needsSnap = true;
    bool m_wasActive = false;
    struct DampMemo {
        float damping = 0;
        float deltaTime = -1;  // no frame has that time: worked out on first use
        float factor = 1;
    };
    DampMemo m_damp[4];
};

}  // namespace engine
