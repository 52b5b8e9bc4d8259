#pragma once
// Decorative props of the track.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Misc {

/// Sets the playback speed of the first animation controller on its object or its children.
class AnimationSpeedSetter : public engine::Behaviour {
public:
    float speed = 1.0f;
    void Awake() override;
};

}  // namespace Misc

/// Spins its object about the vertical axis at 100 degrees per second, keeping any tilt.
class Rotate : public engine::Behaviour {
public:
    engine::Vector3 angle{0.0f};  ///< overwritten before the first frame
    void Start() override;
    void Update() override;

private:
    // The tilt's turns, and the x and z angles (their bits) they were worked out for.
    engine::math::EulerXZ m_tilt;
    uint32_t m_tiltX = 0, m_tiltZ = 0;
    bool m_tiltKnown = false;
};
