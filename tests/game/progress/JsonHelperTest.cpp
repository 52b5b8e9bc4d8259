/*
 * Pins the text forms in which progress is saved: the wrapped list of body parts, and the spawn
 * record with its key for each part. Most checks write a value, compare the exact text and read it
 * back; others feed in texts that must be refused. Changing an expected text here means that data
 * already saved may no longer load.
 */
#include <gtest/gtest.h>

#include "game/progress/JsonHelper.h"

namespace {

using Island::SpawnRecord;

TEST(JsonHelperTest, WrapsTheListCompactlyAndReadsItBack) {
    const std::vector<BodyPart> parts = {BodyPart::Brains, BodyPart::Stomach, BodyPart::Eye};
    EXPECT_EQ(Misc::JsonHelper::ToJson(parts), R"({"Items":[5,0,4]})");
    EXPECT_EQ(Misc::JsonHelper::ToJson({}), R"({"Items":[]})");
    EXPECT_EQ(Misc::JsonHelper::FromJson(Misc::JsonHelper::ToJson(parts)), parts);
    // With the second argument set, only the round trip is checked; the exact text is left open.
    EXPECT_EQ(Misc::JsonHelper::FromJson(Misc::JsonHelper::ToJson(parts, true)), parts);
    EXPECT_EQ(Misc::JsonHelper::FromJson(R"( { "Items" : [ 1 ] } )"), std::vector<BodyPart>{BodyPart::Heart});
}

TEST(SpawnRecordTest, WritesTheExactLayoutAndReadsItBackToTheSecond) {
    SpawnRecord record;
    record.bodyPart = BodyPart::Heart;
    // The last argument is a fraction of a second. The text has no room for it, so the value read
    // back equals 21:05:07 exactly.
    record.spawnTime = engine::DateTime::FromCivil(2024, 12, 18, 21, 5, 7, 654321);
    record.amount = 3;
    const std::string text = record.ToJson();
    EXPECT_EQ(text, R"({"bodyPart":1,"spawnTime":"12/18/2024 21:05:07","amount":3})");

    const std::optional<SpawnRecord> back = SpawnRecord::FromJson(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bodyPart, BodyPart::Heart);
    EXPECT_EQ(back->spawnTime, engine::DateTime::FromCivil(2024, 12, 18, 21, 5, 7));
    EXPECT_EQ(back->amount, 3);
    EXPECT_TRUE(SpawnRecord::FromJson(R"({"amount":0,"bodyPart":5,"spawnTime":"01/02/2025 00:00:09"})"))
        << "members are matched by name";
}

TEST(SpawnRecordTest, TextsThatAreNotARecordAreRejected) {
    // Among these are a missing amount, body part 6 where 5 is the highest, a date in year-first
    // order, a quoted amount and a list in place of an object. One bad member rejects the whole
    // record.
    const char* texts[] = {
        "",
        "not json",
        R"({"bodyPart":1,"spawnTime":"12/18/2024 21:05:07"})",
        R"({"bodyPart":6,"spawnTime":"12/18/2024 21:05:07","amount":3})",
        R"({"bodyPart":1,"spawnTime":"2024-12-18 21:05:07","amount":3})",
        R"({"bodyPart":1,"spawnTime":"12/18/2024 21:05:07","amount":"3"})",
        R"([1,"12/18/2024 21:05:07",3])",
    };
    for (const char* text : texts) EXPECT_FALSE(SpawnRecord::FromJson(text)) << text;
}

TEST(SpawnRecordTest, EachPartHasItsNameFollowedByRecordAsKey) {
    const std::pair<BodyPart, const char*> keys[] = {
        {BodyPart::Stomach, "StomachRecord"}, {BodyPart::Heart, "HeartRecord"},
        {BodyPart::Lungs, "LungsRecord"},     {BodyPart::Ear, "EarRecord"},
        {BodyPart::Eye, "EyeRecord"},         {BodyPart::Brains, "BrainsRecord"}};
    for (const auto& [part, key] : keys) {
        EXPECT_EQ(SpawnRecord::KeyFor(part), key);
        EXPECT_EQ(BodyPartFromNumber(static_cast<int>(part)), part);
    }
    // The numbers just outside 0 to 5 give an empty result instead of an invalid enum value.
    EXPECT_FALSE(BodyPartFromNumber(6));
    EXPECT_FALSE(BodyPartFromNumber(-1));
}

}  // namespace
