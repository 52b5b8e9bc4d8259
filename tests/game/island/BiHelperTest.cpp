/*
 * Checks the two yes or no answers the island helper gives: whether some body part can be bought
 * now, and whether the spawners of the unlocked parts are full. Each test first writes progress
 * through GameData, and part settings or stored records where it needs them, then asks the helper
 * once. The purchase answer combines part settings with level and points, while the fullness
 * answer is worked out from a stored amount and its age.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/island/BodyIsland.h"
#include "tests/game/island/IslandRig.h"

namespace {

using cellstorm::test::IslandRig;
using Island::BiHelper;
using Island::BodyPartConfig;

class BiHelperTest : public ::testing::Test {
protected:
    // The constructor body runs after the members are initialised, so rig.world is ready here
    // although rig is declared below.
    BiHelperTest() { helper = rig.world->CreateGameObject("BI Helper")->AddComponent<BiHelper>(); }
    IslandRig rig;
    BiHelper* helper = nullptr;
};

struct UnlockCase {
    const char* name;
    int level;
    int point;
    bool heartUnlocked;
    bool expect;
};

class BiHelperUnlockTest : public BiHelperTest, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(BiHelperUnlockTest, APartCanBeBoughtWhenLockedAffordableAndItsLevelReached) {
    const UnlockCase& c = GetParam();
    // The last two values are the level and the price. Stomach is the cheaper part but is unlocked
    // right away, so it must not count as something to buy, and the result depends on Heart at
    // level 3 for 800.
    helper->Configs[BodyPart::Stomach] = BodyPartConfig{nullptr, nullptr, 2, 300};
    helper->Configs[BodyPart::Heart] = BodyPartConfig{nullptr, nullptr, 3, 800};
    GameData::UnlockPart(BodyPart::Stomach);
    if (c.heartUnlocked) GameData::UnlockPart(BodyPart::Heart);
    GameData::SetLevel(c.level);
    GameData::SetPoint(c.point);
    EXPECT_EQ(helper->IsAbleToUnlock(), c.expect);
}

// The first row sits exactly on both limits and must pass. The next two rows each miss one of
// them, by a single coin or a single level.
INSTANTIATE_TEST_SUITE_P(Cases, BiHelperUnlockTest,
                         ::testing::Values(UnlockCase{"ExactPriceAndLevel", 3, 800, false, true},
                                           UnlockCase{"OneCoinShort", 3, 799, false, false},
                                           UnlockCase{"LevelTooLow", 2, 5000, false, false},
                                           UnlockCase{"OnlyUnlockedPartsAreCheap", 1, 300, false, false},
                                           UnlockCase{"EverythingUnlocked", 9, 9999, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BiHelperTest, NoConfiguredPartsMeansNothingToUnlock) {
    // Points are plentiful, so a lack of money cannot be the reason for the answer.
    GameData::SetPoint(100000);
    EXPECT_FALSE(helper->IsAbleToUnlock());
}

struct Record {
    BodyPart part;
    int amount;
    double minutesAgo;
};

struct FullCase {
    const char* name;
    std::vector<BodyPart> unlocked;
    std::vector<Record> records;
    bool expect;
};

class BiHelperFullTest : public BiHelperTest, public ::testing::WithParamInterface<FullCase> {};

TEST_P(BiHelperFullTest, SpawnersAreFullAtFiveMinutesPerCellFromStoredRecordsAlone) {
    const FullCase& c = GetParam();
    for (BodyPart part : c.unlocked) GameData::UnlockPart(part);
    // Records are given in minutes for easy reading of the table, and StoreRecord receives
    // seconds.
    for (const Record& r : c.records) rig.StoreRecord(r.part, r.amount, r.minutesAgo * 60.0);
    EXPECT_EQ(helper->IsMemberFull(), c.expect);
}

// Five cells are full and each missing one takes five minutes. Three held need two more, so 10
// minutes suffice and 9.9 do not, while an empty one needs 25. Every unlocked part with a record
// must be full: an Eye with four cells after 4 minutes is one minute short and makes the whole
// answer false. At least one such record is needed for true.
INSTANTIATE_TEST_SUITE_P(
    Cases, BiHelperFullTest,
    ::testing::Values(
        FullCase{"NothingUnlocked", {}, {{BodyPart::Heart, 5, 0}}, false},
        FullCase{"UnlockedWithoutRecord", {BodyPart::Heart}, {}, false},
        FullCase{"ThreeHeldAfterTenMinutes", {BodyPart::Heart}, {{BodyPart::Heart, 3, 10}}, true},
        FullCase{"ThreeHeldJustBeforeTenMinutes", {BodyPart::Heart}, {{BodyPart::Heart, 3, 9.9}}, false},
        FullCase{"EmptyAfterTwentyFiveMinutes", {BodyPart::Heart}, {{BodyPart::Heart, 0, 25}}, true},
        FullCase{"EmptyAfterFifteenMinutes", {BodyPart::Heart}, {{BodyPart::Heart, 0, 15}}, false},
        FullCase{"OneOfTwoNotFull", {BodyPart::Heart, BodyPart::Eye}, {{BodyPart::Heart, 5, 0}, {BodyPart::Eye, 4, 4}}, false},
        FullCase{"PartWithoutRecordIsSkipped", {BodyPart::Heart, BodyPart::Eye}, {{BodyPart::Heart, 5, 0}}, true},
        FullCase{"RecordOfALockedPartIsIgnored", {BodyPart::Heart}, {{BodyPart::Heart, 5, 0}, {BodyPart::Eye, 0, 0}},
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BiHelperTest, AnUnreadableRecordCountsAsAbsent) {
    GameData::UnlockPart(BodyPart::Ear);
    GameData::UnlockPart(BodyPart::Eye);
    rig.store->SetString("EarRecord", "garbage");
    // Eye is full, so the answer depends on how Ear is treated. Reading the broken record as an
    // empty spawner would make it false.
    rig.StoreRecord(BodyPart::Eye, 5, 0);
    EXPECT_TRUE(helper->IsMemberFull());
}

}  // namespace
