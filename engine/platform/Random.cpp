#include "engine/platform/Random.h"

namespace engine {

namespace {
// Every Random draws from the same PCG stream; only the seed picks the sequence.
constexpr uint64_t kStream = 0xda3e39cb94b95bdbULL;
constexpr uint32_t kValueSteps = (1u << 24) - 1;  // a float holds every integer up to 2^24 exactly
}  // namespace

Random::Random(uint64_t seed) : m_generator(seed, kStream) {}

void Random::Reseed(uint64_t seed) {
    m_generator.Seed(seed, kStream);
}

uint64_t Random::NextUInt64() {
    const uint64_t high = m_generator.Next();
    return high << 32 | m_generator.Next();
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    const auto span = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // Draws below 2^32 mod span would make the low results more likely; skip them.
    const uint32_t threshold = (0u - span) % span;
    uint32_t draw = m_generator.Next();
    while (draw < threshold) draw = m_generator.Next();
    return static_cast<int>(static_cast<int64_t>(minInclusive) + draw % span);
}

float Random::Value() {
    const uint32_t steps = m_generator.Next() >> 8;  // top 24 bits
    return static_cast<float>(steps) / static_cast<float>(kValueSteps);
}

float Random::Range(float minInclusive, float maxInclusive) {
    const float t = Value();
    // Weighted sum rather than min + (max - min) * t: exact at both ends and no overflow for
    // bounds of opposite sign near the float limits.
    // Separate statements so no compiler fuses them into a multiply-add, which would round differently.
    const float fromMin = minInclusive * (1.0f - t);
    const float fromMax = maxInclusive * t;
    const float value = fromMin + fromMax;
    const float low = minInclusive < maxInclusive ? minInclusive : maxInclusive;
    const float high = minInclusive < maxInclusive ? maxInclusive : minInclusive;
    return value < low ? low : (value > high ? high : value);
}

glm::vec2 Random::InsideUnitCircle() {
    // Rejection from the enclosing square: uniform over the disc and, unlike the polar method,
    // free of sin/cos/sqrt whose last bits vary between math libraries.
    for (;;) {
        const float x = 2.0f * Value() - 1.0f;
        const float y = 2.0f * Value() - 1.0f;
        const float xx = x * x;  // kept apart from the sum for the same multiply-add reason as above
        const float yy = y * y;
        if (xx + yy <= 1.0f) return {x, y};
    }
}

Uuid Random::NewUuid() {
    Uuid uuid;
    for (size_t i = 0; i < uuid.bytes.size(); i += 4) {
        const uint32_t word = m_generator.Next();
        for (size_t b = 0; b < 4; ++b) uuid.bytes[i + b] = static_cast<uint8_t>(word >> (24 - 8 * b));
    }
    uuid.bytes[6] = static_cast<uint8_t>((uuid.bytes[6] & 0x0f) | 0x40);  // version 4
    uuid.bytes[8] = static_cast<uint8_t>((uuid.bytes[8] & 0x3f) | 0x80);  // variant 10xx
    return uuid;
}

}  // namespace engine
