/*
 * Blends fog and sky values linearly from the current settings, clamping outside the range.
 */
#include "engine/render/RenderSettings.h"

namespace engine {

float RenderSettings::FogAmount(float distance) const {
    if (!fog) return 0.0f;
    // With no span to divide by, fog becomes a hard step at fogEndDistance.
    if (fogEndDistance <= fogStartDistance) return distance >= fogEndDistance ? 1.0f : 0.0f;
    // With 30 and 120, a distance of 75 gives 0.5.
    return math::Clamp01((distance - fogStartDistance) / (fogEndDistance - fogStartDistance));
}

Color RenderSettings::SkyColorAt(float elevation) const {
    if (skyMode == SkyMode::Solid) return skyColor;
    const float t = math::Clamp01(elevation);
    const Color& a = skyHorizonColor;
    const Color& b = skyTopColor;
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace engine
