/*
 * Ties the three views of a UUID together: its bytes, its text and its order. Text is checked in
 * both directions against fixed strings, then sorting by value is compared with sorting by text on
 * seeded random ids.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/platform/Random.h"
#include "engine/platform/Uuid.h"

namespace engine {
namespace {

TEST(UuidText, IsLowercase8_4_4_4_12AndParsesBack) {
    Uuid id;
    // The cast keeps the low eight bits, so the values wrap: 0xf0, then 0x101 becomes 0x01, then
    // 0x12, up to 0xef. This covers bytes with a leading zero and the digits a to f.
    for (size_t i = 0; i < id.bytes.size(); ++i) id.bytes[i] = static_cast<uint8_t>(0xf0 + i * 0x11);
    EXPECT_EQ(id.ToString(), "f0011223-3445-5667-7889-9aabbccddeef");
    EXPECT_EQ(Uuid{}.ToString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(Uuid{}.IsNil());

    EXPECT_EQ(Uuid::Parse("f0011223-3445-5667-7889-9aabbccddeef"), id);
    EXPECT_EQ(Uuid::Parse("F0011223-3445-5667-7889-9AABBCCDDEEF"), id);
}

TEST(UuidText, ParseRejectsMalformedText) {
    const char* rejected[] = {
        "",
        "f0011223-3445-5667-7889-9aabbccddee",    // short
        "f0011223-3445-5667-7889-9aabbccddeef0",  // long
        "f00112233445-5667-7889-9aabbccddeef-",   // dash moved
        "f0011223_3445_5667_7889_9aabbccddeef",
        "g0011223-3445-5667-7889-9aabbccddeef",
        "{0011223-3445-5667-7889-9aabbccddeef",
        " 0011223-3445-5667-7889-9aabbccddeef",
    };
    for (const char* text : rejected) EXPECT_FALSE(Uuid::Parse(text).has_value()) << text;
}

TEST(UuidOrder, SortsLikeItsText) {
    Random random(21);
    std::vector<Uuid> ids;
    for (int i = 0; i < 300; ++i) ids.push_back(random.NewUuid());
    std::vector<std::string> texts;
    for (const Uuid& id : ids) texts.push_back(id.ToString());
    std::sort(ids.begin(), ids.end());
    std::sort(texts.begin(), texts.end());
    // The two orders can agree because the dashes sit at fixed places and ASCII puts 0-9 before
    // a-f, so lowercase text compares as the bytes do, first byte first.
    for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i].ToString(), texts[i]);
}

}  // namespace
}  // namespace engine
