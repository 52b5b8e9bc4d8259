#pragma once
/// A 128-bit universally unique identifier, stored as its 16 bytes in text order so that the
/// byte-wise ordering matches the ordering of the lowercase strings.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct Uuid {
    /// Bytes in the order they are written out; all zero for the nil UUID.
    std::array<uint8_t, 16> bytes{};

    /// Lowercase 8-4-4-4-12 hex form, e.g. "0f8fad5b-d9cb-469f-a165-70867728950e".
    std::string ToString() const;
    /// Reads the 8-4-4-4-12 hex form (either case); nothing for any other text.
    static std::optional<Uuid> Parse(std::string_view text);
    /// Value of the version nibble (4 for random UUIDs).
    int Version() const { return bytes[6] >> 4; }
    /// True for the nil UUID (all bits zero).
    bool IsNil() const { return *this == Uuid{}; }

    // Byte by byte, as the defaulted one would: not every standard library's std::array has <=>.
    friend std::strong_ordering operator<=>(const Uuid& a, const Uuid& b) {
        for (size_t i = 0; i < a.bytes.size(); ++i) {
            if (a.bytes[i] != b.bytes[i]) return a.bytes[i] < b.bytes[i] ? std::strong_ordering::less : std::strong_ordering::greater;
        }
        return std::strong_ordering::equal;
    }
    friend bool operator==(const Uuid&, const Uuid&) = default;
};

}  // namespace engine
