/*
 * Moves a rig's own object towards its follow point and turns it towards its look-at target, once
 * per call from the brain. Attaching registers the rig with the brain, detaching removes it, and
 * each activation takes a rising number that settles ties in priority.
 */
#include "engine/camera/VirtualCamera.h"

#include <cmath>

#include "engine/core/Math.h"

#include "engine/camera/CameraBrain.h"
#include "engine/core/World.h"

namespace engine {
namespace {

// ln(100): a damping of d seconds closes 99 % of a gap in d seconds, at any frame rate.
constexpr float kDampingRate = 4.605170186f;

// Zero, negative and NaN damping all close the whole gap. With damping 0.5, a step of 0.25 s
// closes 90 %, and two of them leave 0.1 * 0.1 = 1 %, the same as one step of 0.5 s.
float DampFactor(float damping, float dt) {
    if (!(damping > 0)) return 1.0f;
    return 1.0f - math::Exp(-kDampingRate / damping * dt);
}

}  // namespace

bool VirtualCamera::IsActiveAndEnabled() const {
    return IsEnabled() && gameObject().IsActiveInHierarchy();
}

bool VirtualCamera::IsLive() const {
    return m_brain && m_brain->GetLiveCamera() == this;
}

void VirtualCamera::Prioritize() {
    if (m_brain) m_activation = m_brain->NextActivation();
}

void VirtualCamera::OnAttach() {
    m_brain = &GetWorld().GetSubsystem<CameraBrain>();
    m_brain->Add(*this);
    m_wasActive = IsActiveAndEnabled();
    if (m_wasActive) m_activation = m_brain->NextActivation();
}

void VirtualCamera::OnDetach() {
    if (m_brain) m_brain->Remove(*this);
    m_brain = nullptr;
}

void VirtualCamera::OnActivationChanged() {
    const bool active = IsActiveAndEnabled();
    // Only the change from inactive to active takes a new number; otherwise a repeated
    // notification would move the rig ahead of its equals.
    if (active && !m_wasActive && m_brain) {
        m_activation = m_brain->NextActivation();
        m_needsSnap = true;  // whatever it tracked while inactive is stale
    }
    m_wasActive = active;
}

float VirtualCamera::Damp(int slot, float damping, float deltaTime) {
    // A frame's time is nearly always the last one's: its exponential is not worked out again.
    DampMemo& m = m_damp[slot];
    if (m.damping != damping || m.deltaTime != deltaTime) {
        m.damping = damping;
        m.deltaTime = deltaTime;
        m.factor = DampFactor(damping, deltaTime);
    }
    return m.factor;
}

void VirtualCamera::UpdatePose(float dt) {
    Transform& t = transform();
    Vector3 position = t.GetPosition();
    if (GameObject* target = follow.Get()) {
        const Transform& tt = target->transform();
        const Vector3 offset = offsetInTargetSpace ? tt.GetRotation() * followOffset : followOffset;
        const Vector3 desired = tt.GetPosition() + offset;
        if (m_needsSnap) {
            position = desired;
        } else {
            for (int axis = 0; axis < 3; ++axis) {
                position[axis] += (desired[axis] - position[axis]) * Damp(axis, damping[axis], dt);
            }
        }
        t.SetPosition(position);
    }
    if (GameObject* target = lookAt.Get()) {
        // Aims from the position just computed above, so the turn matches this frame's move.
        const Vector3 direction = target->transform().GetPosition() + lookAtOffset - position;
        // Closer than about 0.00001 units there is no usable direction, so the rotation is kept.
        if (glm::dot(direction, direction) > 1e-10f) {
            const Quaternion desired = math::LookRotation(direction);
            t.SetRotation(m_needsSnap ? desired
                                      : math::Slerp(t.GetRotation(), desired, Damp(3, lookAtDamping, dt)));
        }
    }
    // Cleared even when there is no target, so a snap request lasts for one update.
    m_needsSnap = false;
}

}  // namespace engine
