/*
 * Turns the 16 bytes into dashed hex text and back. Both directions walk the bytes in order and
 * ask the same DashAfter where a dash belongs, so writer and reader cannot disagree on the layout.
 */
#include "engine/platform/Uuid.h"

namespace engine {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Dashes follow the 4th, 6th, 8th and 10th byte.
constexpr bool DashAfter(size_t byteIndex) {
    return byteIndex == 3 || byteIndex == 5 || byteIndex == 7 || byteIndex == 9;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Uuid::ToString() const {
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        text.push_back(kHexDigits[bytes[i] >> 4]);
        text.push_back(kHexDigits[bytes[i] & 0x0f]);
        if (DashAfter(i)) text.push_back('-');
    }
    return text;
}

std::optional<Uuid> Uuid::Parse(std::string_view text) {
    // 32 digits and 4 dashes. With the length fixed here, the reads at pos below stay inside the
    // text and need no check of their own.
    if (text.size() != 36) return std::nullopt;
    Uuid uuid;
    size_t pos = 0;
    for (size_t i = 0; i < uuid.bytes.size(); ++i) {
        const int high = HexValue(text[pos]);
        const int low = HexValue(text[pos + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The first digit is the high half: "a7" gives 10 << 4 | 7 = 167.
        uuid.bytes[i] = static_cast<uint8_t>(high << 4 | low);
        pos += 2;
        if (DashAfter(i)) {
            if (text[pos] != '-') return std::nullopt;
            ++pos;
        }
    }
    return uuid;
}

}  // namespace engine
