#pragma once
/// A desktop has no vibration motor: haptic plays flash a soft glow along the view's edges
/// instead, tinted by kind, fading out over a quarter of a second.

#include "engine/audio/Haptics.h"
#include "engine/core/Math.h"

struct ImDrawList;

namespace cellstorm::app::desktop {

struct ViewFit;

class HapticPulse {
public:
    static constexpr double kDuration = 0.25;

    /// Starts a pulse at real time now (seconds).
    void Trigger(engine::HapticType type, double now);
    /// Strength 0..1 of the glow at time now.
    float Strength(double now) const;
    void Draw(ImDrawList& list, const ViewFit& fit, double now) const;

private:
    engine::Color m_color{1, 1, 1, 1};
    double m_start = -1e9;
    float m_peak = 0;
};

}  // namespace cellstorm::app::desktop
