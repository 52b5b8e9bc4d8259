#include "app/desktop/MemberAnimation.h"

#include <algorithm>
#include <cmath>

namespace cellstorm::app::desktop {

namespace {

constexpr float kTau = 6.28318530718f;

// ASCII letters only: clip names are plain English words.
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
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
    // Called for every member every frame: only a name of the right length is compared.
    switch (clipName.size()) {
        case 7:
            return EqualsIgnoreCase(clipName, "Running") ? ClipMotion::Running : ClipMotion::None;
        case 4:
            return EqualsIgnoreCase(clipName, "Idle") ? ClipMotion::Idle : ClipMotion::None;
        case 5:
            return EqualsIgnoreCase(clipName, "Fight") ? ClipMotion::Fight : ClipMotion::None;
        case 8:
            return EqualsIgnoreCase(clipName, "Cheering") ? ClipMotion::Cheering : ClipMotion::None;
        default:
            return ClipMotion::None;
    }
}

engine::Matrix4 MemberPose::ToMatrix(float feetBelowOrigin) const {
    // T(offset) · T(-feet) · Rx(pitch) · Rz(roll) · S(scale) · T(+feet), written out because it runs
    // for every member every frame. Pitch about x leans the top forward (+z); roll about z tips it
    // sideways.
    const float p = pitchDegrees * engine::math::kDegToRad, r = rollDegrees * engine::math::kDegToRad;
    const float cp = std::cos(p), sp = std::sin(p), cr = std::cos(r), sr = std::sin(r);
    // The columns of Rx · Rz.
    const engine::Vector3 x{cr, cp * sr, sp * sr};
    const engine::Vector3 y{-sr, cp * cr, sp * cr};
    const engine::Vector3 z{0, -sp, cp};
    engine::Matrix4 m;
    m[0] = engine::Vector4(x * scale.x, 0);
    m[1] = engine::Vector4(y * scale.y, 0);
    m[2] = engine::Vector4(z * scale.z, 0);
    m[3] = engine::Vector4(offset + feetBelowOrigin * (y * scale.y - engine::Vector3(0, 1, 0)), 1);
    return m;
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
