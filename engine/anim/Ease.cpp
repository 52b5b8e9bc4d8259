/*
 * Maps progress t to an eased value through one formula per curve, and converts curves to and from
 * their names. EvaluateEase settles the two ends first, so the formulas only see t strictly
 * between 0 and 1. EaseName and ParseEase search the same table in opposite directions, so a
 * listed name survives a round trip.
 */
#include "engine/anim/Ease.h"

#include <array>
#include <cmath>
#include <utility>

#include "engine/core/Math.h"

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;  // overshoot of the Back curves (about 10 %)
// About 2.595. InOutBack halves the height of each of its two parts, and the larger constant makes
// up for it: the dip grows to about 20 %, which halved is again about 10 %.
constexpr float kBackInOut = kBack * 1.525f;

float OutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// The size must equal the number of rows: with too few rows the spare pairs have an empty name,
// which ParseEase would match for empty input.
constexpr std::array<std::pair<Ease, std::string_view>, 21> kNames{{
    {Ease::Linear, "Linear"},         {Ease::InSine, "InSine"},         {Ease::OutSine, "OutSine"},
    {Ease::InOutSine, "InOutSine"},   {Ease::InQuad, "InQuad"},         {Ease::OutQuad, "OutQuad"},
    {Ease::InOutQuad, "InOutQuad"},   {Ease::InCubic, "InCubic"},       {Ease::OutCubic, "OutCubic"},
    {Ease::InOutCubic, "InOutCubic"}, {Ease::InQuart, "InQuart"},       {Ease::OutQuart, "OutQuart"},
    {Ease::InOutQuart, "InOutQuart"}, {Ease::InExpo, "InExpo"},         {Ease::OutExpo, "OutExpo"},
    {Ease::InOutExpo, "InOutExpo"},   {Ease::InBack, "InBack"},         {Ease::OutBack, "OutBack"},
    {Ease::InOutBack, "InOutBack"},   {Ease::OutElastic, "OutElastic"}, {Ease::OutBounce, "OutBounce"},
}};

}  // namespace

float EvaluateEase(Ease ease, float t) {
    // The ends are exact for every curve, whatever the rounding of the formulas below.
    if (!(t > 0.0f)) return 0.0f;  // also catches NaN
    if (t >= 1.0f) return 1.0f;
    const float u = 1.0f - t;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1.0f - math::Cos(t * kPi * 0.5f);
        case Ease::OutSine:
            return math::Sin(t * kPi * 0.5f);
        case Ease::InOutSine:
            return -(math::Cos(kPi * t) - 1.0f) * 0.5f;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1.0f - u * u;
        case Ease::InOutQuad:
            // The in-out power curves join at 0.5, which their factors 2, 4 and 8 ensure. Here t =
            // 0.25 gives 0.125 and t = 0.75 gives 0.875.
            return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * u * u;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1.0f - u * u * u;
        case Ease::InOutCubic:
            return t < 0.5f ? 4.0f * t * t * t : 1.0f - 4.0f * u * u * u;
        case Ease::InQuart:
            return t * t * t * t;
        case Ease::OutQuart:
            return 1.0f - u * u * u * u;
        case Ease::InOutQuart:
            return t < 0.5f ? 8.0f * t * t * t * t : 1.0f - 8.0f * u * u * u * u;
        case Ease::InExpo:
            // Near t = 0 this tends to 2^-10, about 0.001, not 0; the early return supplies the
            // exact end.
            return math::Pow(2.0f, 10.0f * t - 10.0f);
        case Ease::OutExpo:
            return 1.0f - math::Pow(2.0f, -10.0f * t);
        case Ease::InOutExpo:
            return t < 0.5f ? math::Pow(2.0f, 20.0f * t - 10.0f) * 0.5f
                            : (2.0f - math::Pow(2.0f, -20.0f * t + 10.0f)) * 0.5f;
        case Ease::InBack:
            return (kBack + 1.0f) * t * t * t - kBack * t * t;
        case Ease::OutBack:
            // InBack mirrored through u, so it rises above 1 before settling. Callers must accept
            // results outside 0..1 from the Back and Elastic curves.
            return 1.0f - ((kBack + 1.0f) * u * u * u - kBack * u * u);
        case Ease::InOutBack:
            if (t < 0.5f) {
                const float x = 2.0f * t;
                return x * x * ((kBackInOut + 1.0f) * x - kBackInOut) * 0.5f;
            } else {
                const float x = 2.0f * t - 2.0f;
                return (x * x * ((kBackInOut + 1.0f) * x + kBackInOut) + 2.0f) * 0.5f;
            }
        case Ease::OutElastic:
            // Swings around 1 with a period of 0.3 in t while the power term shrinks it; at t =
            // 0.15 the value is about 1.35.
            return math::Pow(2.0f, -10.0f * t) * math::Sin((t * 10.0f - 0.75f) * (2.0f * kPi / 3.0f)) + 1.0f;
        case Ease::OutBounce:
            return OutBounce(t);
    }
    // A value without a case behaves as Linear, in line with EaseName's fallback.
    return t;
}

std::string_view EaseName(Ease ease) {
    for (const auto& [e, name] : kNames) {
        if (e == ease) return name;
    }
    return "Linear";
}

// The match is exact, including case, and an unknown name gives nullopt rather than a default
// curve.
std::optional<Ease> ParseEase(std::string_view name) {
    for (const auto& [e, n] : kNames) {
        if (n == name) return e;
    }
    return std::nullopt;
}

}  // namespace engine
