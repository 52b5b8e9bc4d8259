#include "app/desktop/MemberAnimation.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace cellstorm::app::desktop {

namespace {

constexpr float kTau = 6.28318530718f;

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Cycle lengths and amplitudes, in seconds and in units of a member about one unit tall.
constexpr float kRunCyclesPerSecond = 2.4f;
constexpr float kRunBob = 0.12f;
constexpr float kRunLean = 8.0f;
constexpr float kIdleCyclesPerSecond = 0.7f;
constexpr float kIdleSway = 6.0f;
constexpr float kFightCyclesPerSecond = 1.6f;
constexpr float kFightLunge = 0.3f;
constexpr float kFightLean = 18.0f;
constexpr float kCheerCyclesPerSecond = 1.4f;
constexpr float kCheerJump = 0.45f;
constexpr float kBlendIn = 0.25f;

}  // namespace

ClipMotion MotionForClip(std::string_view clipName) {
    if (EqualsIgnoreCase(clipName, "Running")) return ClipMotion::Running;
    if (EqualsIgnoreCase(clipName, "Idle")) return ClipMotion::Idle;
    if (EqualsIgnoreCase(clipName, "Fight")) return ClipMotion::Fight;
    if (EqualsIgnoreCase(clipName, "Cheering")) return ClipMotion::Cheering;
    return ClipMotion::None;
}

engine::Matrix4 MemberPose::ToMatrix(float feetBelowOrigin) const {
    engine::Matrix4 m = glm::translate(engine::Matrix4(1.0f), offset);
    m = glm::translate(m, engine::Vector3(0, -feetBelowOrigin, 0));
    // Pitch about x leans the top forward (+z); roll about z tips it sideways.
    m = glm::rotate(m, pitchDegrees * engine::math::kDegToRad, engine::Vector3(1, 0, 0));
    m = glm::rotate(m, rollDegrees * engine::math::kDegToRad, engine::Vector3(0, 0, 1));
    m = glm::scale(m, scale);
    return glm::translate(m, engine::Vector3(0, feetBelowOrigin, 0));
}

MemberPose PoseFor(ClipMotion motion, float seconds, float phase, bool loop, float length) {
    if (!loop && length > 0) seconds = std::min(seconds, length);
    seconds = std::max(seconds, 0.0f);
    // Every motion fades in over its first quarter second, so a clip starts from the rest pose
    // whatever the member's phase.
    const float x = std::min(seconds / kBlendIn, 1.0f);
    const float in = x * x * (3.0f - 2.0f * x);
    MemberPose pose;
    switch (motion) {
        case ClipMotion::None:
            break;
        case ClipMotion::Running: {
            // |sin| is a bounce: the feet touch the ground twice a cycle and never sink below it.
            float s = std::abs(std::sin((seconds * kRunCyclesPerSecond + phase) * kTau * 0.5f));
            pose.offset.y = kRunBob * s * in;
            pose.pitchDegrees = kRunLean * in;
            pose.scale = {1.0f, 1.0f - 0.06f * (1.0f - s) * in, 1.0f};
            break;
        }
        case ClipMotion::Idle:
            pose.rollDegrees = kIdleSway * std::sin((seconds * kIdleCyclesPerSecond + phase) * kTau) * in;
            break;
        case ClipMotion::Fight: {
            // A quick thrust and a slower return: sin² over each cycle.
            float c = seconds * kFightCyclesPerSecond + phase;
            float s = std::sin((c - std::floor(c)) * kTau * 0.5f);
            pose.offset.z = kFightLunge * s * s * in;
            pose.pitchDegrees = kFightLean * s * s * in;
            break;
        }
        case ClipMotion::Cheering: {
            float h = std::abs(std::sin((seconds * kCheerCyclesPerSecond + phase) * kTau * 0.5f)) * in;
            pose.offset.y = kCheerJump * h;
            // Stretched in the air, a little squashed near the ground.
            float stretch = 1.0f + 0.12f * (h - 0.5f * in);
            pose.scale = {1.0f / std::sqrt(stretch), stretch, 1.0f / std::sqrt(stretch)};
            break;
        }
    }
    return pose;
}

float PhaseForIndex(uint32_t index) {
    // Golden-ratio sequence: consecutive indices land far apart on the cycle.
    double v = static_cast<double>(index) * 0.6180339887498949;
    return static_cast<float>(v - std::floor(v));
}

}  // namespace cellstorm::app::desktop
