/*
 * Each late update poses the usable rigs, picks a winner by priority and then by latest
 * activation, and writes that rig's pose and lens to the main camera. When the winner changes, the
 * camera's current state is captured and eased towards the new rig, or the view cuts. Cameras and
 * rigs join and leave through Add and Remove, and each rig remembers its own slot in the list.
 */
#include "engine/camera/CameraBrain.h"

#include <algorithm>

#include "engine/camera/Camera.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/core/World.h"

namespace engine {

VirtualCamera* CameraBrain::GetLiveCamera() const {
    return m_live.Get();
}

void CameraBrain::Add(Camera& camera) {
    m_cameras.push_back(&camera);
}

void CameraBrain::Remove(Camera& camera) {
    std::erase(m_cameras, &camera);
}

void CameraBrain::Add(VirtualCamera& rig) {
    rig.m_slot = m_rigs.size();
    m_rigs.push_back(&rig);
}

void CameraBrain::Remove(VirtualCamera& rig) {
    // An unlisted rig holds -1, which as size_t is above any list size, so removing it twice
    // changes nothing. The entry is nulled, not erased, because erasing would shift the slots of
    // the rigs behind it.
    if (rig.m_slot < m_rigs.size() && m_rigs[rig.m_slot] == &rig) {
        m_rigs[rig.m_slot] = nullptr;
        ++m_freeRigSlots;
    }
    rig.m_slot = static_cast<size_t>(-1);
}

void CameraBrain::OnLateUpdate() {
    const Time& time = m_world.GetTime();
    const float dt = ignoreTimeScale ? time.unscaledDeltaTime : time.deltaTime;

    VirtualCamera* best = nullptr;
    for (VirtualCamera* rig : m_rigs) {
        if (!rig || !rig->IsActiveAndEnabled() || rig->gameObject().IsDestroyRequested()) continue;
        // Losing rigs are posed as well, so one that takes over later is already tracking its
        // target.
        rig->UpdatePose(dt);
        if (!best || rig->priority > best->priority ||
            (rig->priority == best->priority && rig->m_activation > best->m_activation)) {
            best = rig;
        }
    }

    Camera* main = Camera::Main(m_world);
    VirtualCamera* previous = m_live.Get();
    if (best != previous) {
        // Blend from wherever the main camera is now (which may be the middle of another blend).
        m_blending = main && previous && best && defaultBlend > 0;
        if (m_blending) {
            m_blendTime = 0;
            m_blendFromPosition = main->transform().GetPosition();
            m_blendFromRotation = main->transform().GetRotation();
            m_blendFromLens = main->orthographic ? main->orthographicSize : main->fieldOfView;
        }
        m_live = best;
    }

    // Compacts only when more than 16 slots and over half the list are empty: 17 free of 33
    // qualifies, 17 of 34 does not. Remove relies on the renumbering.
    if (m_freeRigSlots > 16 && m_freeRigSlots * 2 > m_rigs.size()) {
        std::erase(m_rigs, nullptr);
        for (size_t i = 0; i < m_rigs.size(); ++i) m_rigs[i]->m_slot = i;
        m_freeRigSlots = 0;
    }
    if (!main || !best) return;

    const Transform& rig = best->transform();
    Vector3 position = rig.GetPosition();
    Quaternion rotation = rig.GetRotation();
    float& lens = main->orthographic ? main->orthographicSize : main->fieldOfView;
    const float rigLens = main->orthographic ? best->orthographicSize : best->fieldOfView;
    float targetLens = rigLens > 0 ? rigLens : lens;
    if (m_blending) {
        m_blendTime += dt;
        const float t = m_blendTime / defaultBlend;
        if (t >= 1.0f - 1e-5f) {  // float frame times may sum to a hair under the blend
            m_blending = false;
        } else {
            // Smoothstep starts and ends at zero speed: t = 0.25 gives 0.0625 * 2.5 = 0.156. The
            // rig's current pose is the goal, so the blend lands on a moving rig without a jump.
            const float e = t * t * (3.0f - 2.0f * t);
            position = m_blendFromPosition + (position - m_blendFromPosition) * e;
            rotation = math::Slerp(m_blendFromRotation, rotation, e);
            targetLens = m_blendFromLens + (targetLens - m_blendFromLens) * e;
        }
    }
    main->transform().SetPosition(position);
    main->transform().SetRotation(rotation);
    lens = targetLens;
}

}  // namespace engine
