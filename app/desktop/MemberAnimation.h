#pragma once
/// Procedural stand-ins for the members' baked vertex animation clips.
///
/// A member's VertexAnimationPlayer says which clip plays and for how long; the renderer turns that
/// into a small pose offset on top of the member's transform instead of reading baked vertices:
/// Running bobs, Idle sways, Fight lunges forward, Cheering jumps. At time 0 every clip starts
/// from the rest pose, so switching clips never pops.

#include <string_view>

#include "engine/core/Math.h"

namespace cellstorm::app::desktop {

enum class ClipMotion { None, Running, Idle, Fight, Cheering };

/// The motion for a clip name ("Running", "Idle", "Fight", "Cheering", any letter case); None for
/// any other name.
ClipMotion MotionForClip(std::string_view clipName);

/// An offset in the member's own space: moved by offset, tilted forward by pitch and sideways by
/// roll (degrees), scaled about its feet.
struct MemberPose {
    engine::Vector3 offset{0.0f};
    float pitchDegrees = 0;
    float rollDegrees = 0;
    engine::Vector3 scale{1.0f};

    /// The pose as a matrix applied before the member's local-to-world matrix; pivot is the height
    /// of the member's feet below its origin (scaling and tilting happen about the feet).
    engine::Matrix4 ToMatrix(float feetBelowOrigin) const;
};

/// The pose at `seconds` into a clip. phase (0..1) shifts each member's cycle so a crowd does not
/// move in lockstep. Non-looping clips hold their last pose once `seconds` passes `length`.
MemberPose PoseFor(ClipMotion motion, float seconds, float phase, bool loop = true, float length = 1.0f);

/// A stable 0..1 phase for an object index, spread so neighbours differ.
float PhaseForIndex(uint32_t index);

}  // namespace cellstorm::app::desktop
