#pragma once
/// PCG32 (the XSH-RR output of a 64-bit linear congruential state): small, fast and fully
/// defined bit for bit, so a seed gives the same numbers with every compiler and standard library.

#include <cstdint>

namespace engine {

class Pcg32 {
public:
    /// Seeds with a starting state and a stream selector; different streams give unrelated
    /// sequences for the same state.
    constexpr Pcg32(uint64_t initState, uint64_t stream) { Seed(initState, stream); }

    constexpr void Seed(uint64_t initState, uint64_t stream) {
        m_state = 0;
        m_increment = (stream << 1u) | 1u;
        Next();
        m_state += initState;
        Next();
    }

    /// The next 32 uniformly distributed bits.
    constexpr uint32_t Next() {
        const uint64_t old = m_state;
        m_state = old * kMultiplier + m_increment;
        const auto xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rotation = static_cast<uint32_t>(old >> 59u);
        return (xorShifted >> rotation) | (xorShifted << ((0u - rotation) & 31u));
    }

private:
    static constexpr uint64_t kMultiplier = 6364136223846793005ULL;
    uint64_t m_state = 0;
    uint64_t m_increment = 1;
};

}  // namespace engine
