#pragma once
/// The world's look: sky, fog and ambient light. Game code reads and writes these (a level's
/// palette, a boss fight darkening the sky); only the desktop player draws them.

#include "engine/core/Math.h"
#include "engine/core/Subsystem.h"

namespace engine {

enum class SkyMode {
    /// One colour behind everything.
    Solid,
    /// From skyHorizonColor at the horizon to skyTopColor straight up.
    Gradient,
};

class RenderSettings final : public Subsystem {
public:
    static constexpr int kOrder = 900;

    explicit RenderSettings(World& world) : Subsystem(world) {}

    SkyMode skyMode = SkyMode::Solid;
    Color skyColor{0.45f, 0.72f, 0.95f, 1};
    Color skyTopColor{0.25f, 0.55f, 0.95f, 1};
    Color skyHorizonColor{0.85f, 0.92f, 1.0f, 1};

    /// Linear fog: none up to fogStartDistance from the camera, all fogColor from fogEndDistance.
    bool fog = false;
    Color fogColor{0.8f, 0.88f, 0.95f, 1};
    float fogStartDistance = 30;
    float fogEndDistance = 120;

    /// Ambient plus the sun on a face turned to it stays about 1, so lit colours keep their channels.
    Color ambientLight{0.52f, 0.52f, 0.56f, 1};
    /// The one directional light: the direction its light travels, its colour and strength.
    Vector3 sunDirection{-0.3f, -0.8f, 0.6f};
    Color sunColor{1.0f, 0.97f, 0.92f, 1};
    float sunIntensity = 0.5f;

    /// How much of fogColor covers a surface at this distance from the camera: 0..1, 0 with fog off.
    float FogAmount(float distance) const;
    /// The sky seen at an elevation from 0 (the horizon) to 1 (straight up).
    Color SkyColorAt(float elevation) const;
};

}  // namespace engine
