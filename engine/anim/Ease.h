#pragma once
/// Easing curves for tweens: each maps linear progress t in [0, 1] to eased progress, exactly 0 at
/// t = 0 and exactly 1 at t = 1 (the Back and Elastic curves overshoot in between).

#include <optional>
#include <string_view>

namespace engine {

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    InOutBack,
    OutElastic,
    OutBounce,
};

/// Eased progress for linear progress t; t is clamped to [0, 1].
float EvaluateEase(Ease ease, float t);

/// The content name of an ease ("OutQuad"), and back; nullopt for an unknown name.
std::string_view EaseName(Ease ease);
std::optional<Ease> ParseEase(std::string_view name);

}  // namespace engine
