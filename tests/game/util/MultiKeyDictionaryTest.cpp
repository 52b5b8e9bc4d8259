/*
 * Checks a two-level dictionary in which asking for a pair of keys leaves the table unchanged,
 * while indexing by the first key inserts an empty inner dictionary when that key is absent.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/util/MultiKeyDictionary.h"

namespace {

TEST(MultiKeyDictionaryTest, ContainsKeyNeverCreatesAndReadingAnAbsentKeyAddsAnEmptyInner) {
    MultiKeyDictionary<std::string, int, float> table;
    EXPECT_FALSE(table.ContainsKey("heart", 1));
    EXPECT_TRUE(table.empty()) << "asking adds nothing";

    auto& inner = table["heart"];
    EXPECT_TRUE(inner.empty());
    EXPECT_EQ(table.size(), 1u);
    // The outer key now exists but its inner dictionary is empty, so the answer must depend on
    // both keys and not just on the first.
    EXPECT_FALSE(table.ContainsKey("heart", 1));

    inner[1] = 2.5f;
    EXPECT_TRUE(table.ContainsKey("heart", 1));
    EXPECT_FALSE(table.ContainsKey("heart", 2));
    EXPECT_EQ(table["heart"][1], 2.5f) << "a present key gives its own dictionary";
    EXPECT_EQ(table.size(), 1u);
}

}  // namespace
