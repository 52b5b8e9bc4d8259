#include "game/track/TrackProps.h"

#include <cstring>

#include "engine/anim/Animator.h"
#include "engine/core/World.h"

namespace Misc {

void AnimationSpeedSetter::Awake() {
    if (engine::Animator* animator = engine::FindAnimatorInSelfOrChildren(gameObject())) animator->speed = speed;
}

}  // namespace Misc

namespace {
constexpr float kDegreesPerSecond = 100.0f;
// A float's bits (std::memcpy: the browser build's standard library has no std::bit_cast).
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
}  // namespace

void Rotate::Start() { angle = transform().GetEulerAngles(); }

void Rotate::Update() {
    // Only the vertical angle moves, and it is never wrapped: a tilt about x or z stays.
    angle.y += kDegreesPerSecond * GetWorld().GetTime().deltaTime;
    // As SetEulerAngles(angle), with the tilt's sines and cosines kept while it stays.
    const uint32_t x = Bits(angle.x), z = Bits(angle.z);
    if (!m_tiltKnown || x != m_tiltX || z != m_tiltZ) {
        m_tilt = engine::math::EulerTurnsXZ(angle.x, angle.z);
        m_tiltX = x;
        m_tiltZ = z;
        m_tiltKnown = true;
    }
    transform().SetRotation(engine::math::EulerY(angle.y, m_tilt));
}
