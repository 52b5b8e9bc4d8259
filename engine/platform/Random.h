#pragma once
/// The game's seedable random source. Every number comes from the PCG32 generator and this
/// file's own conversions (never the standard library's distributions, whose results differ
/// between implementations), so a seed replays the same run on every platform.

#include <cstdint>
#include <glm/vec2.hpp>

#include "engine/platform/Pcg32.h"
#include "engine/platform/Uuid.h"

namespace engine {

class Random {
public:
    /// A generator whose whole sequence is fixed by `seed`.
    explicit Random(uint64_t seed);

    /// Restarts the sequence as if newly constructed with `seed`.
    void Reseed(uint64_t seed);

    /// Uniform integer in [minInclusive, maxExclusive); minInclusive when maxExclusive <= minInclusive.
    int Range(int minInclusive, int maxExclusive);
    /// Uniform float in [minInclusive, maxInclusive] (either end may come up). With the bounds
    /// swapped the result still lies between them.
    float Range(float minInclusive, float maxInclusive);
    /// Uniform float in [0, 1], both ends included, in steps of 1 / (2^24 - 1).
    float Value();
    /// Uniform point in the unit disc (radius 1, edge included).
    glm::vec2 InsideUnitCircle();
    /// A random (version 4, RFC 4122 variant) UUID.
    Uuid NewUuid();

    /// The next 32 raw bits.
    uint32_t NextUInt32() { return m_generator.Next(); }
    /// The next 64 raw bits (two 32-bit draws, high half first).
    uint64_t NextUInt64();

private:
    Pcg32 m_generator;
};

}  // namespace engine
