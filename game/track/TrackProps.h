#pragma once
// Decorative props of the track.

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
};
