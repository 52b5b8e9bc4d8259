/*
 * Keeps a single glow as a colour, a peak and a start time, and works out its brightness from the
 * clock when asked, so nothing needs updating between frames. Trigger overwrites all three values,
 * so a new haptic replaces one that is still fading. Every caller must take now from the same
 * clock.
 */
#include "app/desktop/HapticPulse.h"

#include <imgui.h>

#include <algorithm>

#include "app/desktop/UiPainter.h"
#include "app/desktop/ViewFit.h"

namespace cellstorm::app::desktop {

void HapticPulse::Trigger(engine::HapticType type, double now) {
    switch (type) {
        case engine::HapticType::Success:
            m_color = {0.45f, 1.0f, 0.55f, 1};
            m_peak = 0.55f;
            break;
        case engine::HapticType::Failure:
        case engine::HapticType::Warning:
            m_color = {1.0f, 0.4f, 0.3f, 1};
            m_peak = 0.55f;
            break;
        case engine::HapticType::HeavyImpact:
        case engine::HapticType::RigidImpact:
            m_color = {1, 1, 1, 1};
            m_peak = 0.45f;
            break;
        default:
            m_color = {1, 1, 1, 1};
            m_peak = 0.3f;
            break;
    }
    m_start = now;
}

float HapticPulse::Strength(double now) const {
    double t = now - m_start;
    // The far-past initial m_start ends here too, so nothing glows before the first Trigger.
    if (t < 0 || t >= kDuration) return 0.0f;
    float left = static_cast<float>(1.0 - t / kDuration);
    // Squaring drops the glow fast and lets it end gently: at 0.125 s a peak of 0.55 is down to
    // 0.55 * 0.25 = 0.1375.
    return m_peak * left * left;
}

void HapticPulse::Draw(ImDrawList& list, const ViewFit& fit, double now) const {
    float s = Strength(now);
    if (s <= 0.0f) return;
    engine::Vector2 a = fit.ViewToDrawTopDown({0, static_cast<float>(fit.height)});
    engine::Vector2 b = fit.ViewToDrawTopDown({static_cast<float>(fit.width), 0});
    float band = static_cast<float>(fit.width) * 0.06f;
    uint32_t solid = PackColor(m_color, s);
    uint32_t clear = PackColor(m_color, 0.0f);
    // Four gradients from the edges inwards.
    list.AddRectFilledMultiColor({a.x, a.y}, {b.x, a.y + band}, solid, solid, clear, clear);
    list.AddRectFilledMultiColor({a.x, b.y - band}, {b.x, b.y}, clear, clear, solid, solid);
    // ImGui takes corner colours clockwise from the upper left, so solid comes first and last on
    // the left edge.
    list.AddRectFilledMultiColor({a.x, a.y}, {a.x + band, b.y}, solid, clear, clear, solid);
    list.AddRectFilledMultiColor({b.x - band, a.y}, {b.x, b.y}, clear, solid, solid, clear);
}

}  // namespace cellstorm::app::desktop
