#include "game/track/TrackProps.h"

#include "engine/anim/Animator.h"
#include "engine/core/World.h"

namespace Misc {

void AnimationSpeedSetter::Awake() {
    if (engine::Animator* animator = engine::FindAnimatorInSelfOrChildren(gameObject())) animator->speed = speed;
}

}  // namespace Misc

namespace {
constexpr float kDegreesPerSecond = 100.0f;
}

void Rotate::Start() { angle = transform().GetEulerAngles(); }

void Rotate::Update() {
    // Only the vertical angle moves, and it is never wrapped: a tilt about x or z stays.
    angle.y += kDegreesPerSecond * GetWorld().GetTime().deltaTime;
    transform().SetEulerAngles(angle);
}
