/*
 * Checks how a part's spawner turns wall-clock time into cells, keeps its record in the preference
 * store and shows its amount, bar and waiting time. A record has to be stored before the first
 * frame, because the spawner reads it when it starts. The first Tick starts the spawner and puts
 * the held cells back; the next one runs its first physics step, which adds cells for the time
 * gone by. Frames don't advance the manual clock, so the tests move it themselves. One cell takes
 * 180 seconds, and a part fills up at 5.
 */
#include "game/island/CellSpawner.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/platform/ScopedLogCapture.h"
#include "tests/game/island/IslandRig.h"

namespace {

using cellstorm::test::IslandRig;
using cellstorm::test::PartObjects;

class CellSpawnerTest : public ::testing::Test {
protected:
    /// An island with one unlocked part; its spawner starts in the first frame.
    PartObjects& Unlocked(BodyPart part) {
        rig.BeginIsland();
        PartObjects& p = rig.AddPart(part, 1, 100);
        // The part is unlocked while the rig still holds back activation, so the first frame shows
        // the building and starts the spawner inside it.
        GameData::UnlockPart(part);
        rig.Build();
        return p;
    }
    IslandRig rig;
};

TEST_F(CellSpawnerTest, AFirstStartStoresAnEmptyRecordAtTheCurrentSecondAndShowsAFreshPeriod) {
    engine::ScopedLogCapture log;
    PartObjects& lungs = Unlocked(BodyPart::Lungs);
    // One frame for the start and one for the first physics step, so the labels are read after
    // both.
    rig.Tick(2);

    EXPECT_EQ(rig.store->GetString("LungsRecord").value_or(""),
              R"({"bodyPart":2,"spawnTime":"12/18/2024 21:05:07","amount":0})");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Loaded :Lungs"));
    EXPECT_EQ(lungs.amountText->GetText(), "0");
    EXPECT_EQ(lungs.bar->GetValue(), 0.0f);
    EXPECT_EQ(lungs.tipText->GetText(), "3min");
    EXPECT_EQ(rig.island->CellCount(), 0);
}

TEST_F(CellSpawnerTest, TenMinutesAwayCatchUpThreeCellsAndRestartThePeriod) {
    // 620 seconds hold three full periods of 180, so 1 + 3 = 4 cells. The remaining 80 seconds
    // don't carry over, because the record's time becomes the current time.
    rig.StoreRecord(BodyPart::Stomach, 1, 10 * 60 + 20);
    PartObjects& stomach = Unlocked(BodyPart::Stomach);
    rig.Tick();  // the spawner starts: the held cell comes back
    ASSERT_EQ(rig.island->CellCount(), 1);

    rig.Tick();  // its first physics step catches up
    EXPECT_EQ(stomach.spawner->record.amount, 4);
    EXPECT_EQ(rig.island->CellCount(), 4);
    EXPECT_EQ(stomach.amountText->GetText(), "4");
    EXPECT_EQ(stomach.bar->GetValue(), 0.0f);
    EXPECT_EQ(stomach.tipText->GetText(), "3min");
    std::optional<Island::SpawnRecord> stored = rig.StoredRecord(BodyPart::Stomach);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->amount, 4);
    EXPECT_EQ(stored->spawnTime, rig.clock->Now()) << "the 20 seconds beyond the periods are dropped";

    // One more period brings the amount to 5, the most a part produces, so bar and tip show the
    // full state instead of a new period.
    rig.clock->Advance(180);
    rig.Tick();
    EXPECT_EQ(stomach.spawner->record.amount, 5);
    EXPECT_EQ(rig.island->CellCount(), 5);
    EXPECT_EQ(stomach.bar->GetValue(), 1.0f);
    EXPECT_EQ(stomach.tipText->GetText(), "MAX");
}

// A stored amount and its age, with what one physics step makes of them. expectAdded counts the
// cells new in that step, not the ones held before.
struct Catchup {
    const char* name;
    int amount;
    double secondsAgo;
    int expectAmount;
    int expectAdded;
    // The tip is 3 minus the whole minutes gone: 179 seconds are 2 whole minutes and show 1min,
    // and a clock set back by a minute gives 3 + 1 = 4min.
    const char* expectTip;
    // The bar uses seconds, not whole minutes, so 179 seconds give 179/180. A record from the
    // future leaves it at 0.
    float expectBar;
};

class CellSpawnerCatchupTest : public CellSpawnerTest, public ::testing::WithParamInterface<Catchup> {};

TEST_P(CellSpawnerCatchupTest, OnePhysicsStepCountsWholePeriodsOfWholeMinutes) {
    const Catchup& c = GetParam();
    rig.StoreRecord(BodyPart::Heart, c.amount, c.secondsAgo);
    PartObjects& heart = Unlocked(BodyPart::Heart);
    rig.Tick();
    // Counted after the first frame has restored the held cells, so the difference below is what
    // the physics step added.
    const int before = rig.island->CellCount();
    rig.Tick();

    EXPECT_EQ(heart.spawner->record.amount, c.expectAmount);
    EXPECT_EQ(rig.island->CellCount() - before, c.expectAdded);
    EXPECT_EQ(heart.amountText->GetText(), std::to_string(c.expectAmount));
    EXPECT_EQ(heart.tipText->GetText(), c.expectTip);
    EXPECT_NEAR(heart.bar->GetValue(), c.expectBar, 1e-4f);
}

// HundredMinutesFill has 33 full periods but stops at 5. FiveFiftyNineDropsTheRest has 5 whole
// minutes, which is one period, so 2 becomes 3 and a new period starts.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellSpawnerCatchupTest,
    ::testing::Values(Catchup{"ExactlyThreeMinutes", 0, 180, 1, 1, "3min", 0.0f},
                      Catchup{"TwoFiftyNine", 0, 179, 0, 0, "1min", 179.0f / 180.0f},
                      Catchup{"OneMinuteIn", 0, 60, 0, 0, "2min", 60.0f / 180.0f},
                      Catchup{"FiveFiftyNineDropsTheRest", 2, 359, 3, 1, "3min", 0.0f},
                      Catchup{"HundredMinutesFill", 0, 6000, 5, 5, "MAX", 1.0f},
                      Catchup{"FourAndNineMinutesStopsAtFive", 4, 540, 5, 1, "MAX", 1.0f},
                      Catchup{"ClockSetBack", 0, -60, 0, 0, "4min", 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CellSpawnerTest, TheStoreIsWrittenOnlyWhenCellsAreProduced) {
    rig.StoreRecord(BodyPart::Eye, 0, 0);
    Unlocked(BodyPart::Eye);
    int writes = 0;
    // The listener is in place before the first frame, so a spawner that finds a stored record
    // must not write it again on its start either. The comparison adds 1 only for this part's key.
    rig.store->SetWriteListener([&](const std::string& key, const engine::PreferenceValue&) { writes += key == "EyeRecord"; });
    for (int i = 0; i < 150; ++i) {  // 2:30 of wall clock, one step each second
        rig.clock->Advance(1.0);
        rig.Tick();
    }
    EXPECT_EQ(writes, 0);
    // 150 + 30 seconds complete exactly one period, which gives one write.
    rig.clock->Advance(30.0);
    rig.Tick();
    EXPECT_EQ(writes, 1);
}

TEST_F(CellSpawnerTest, AFullSpawnerStandsStillUntilAFreshRecord) {
    rig.StoreRecord(BodyPart::Ear, 5, 30 * 60);
    // The whole text is kept, so a changed spawn time would show as well as a changed amount.
    const std::string before = rig.store->GetString("EarRecord").value_or("");
    PartObjects& ear = Unlocked(BodyPart::Ear);
    rig.Tick();
    rig.clock->Advance(3600);
    rig.Tick(5);
    EXPECT_EQ(rig.store->GetString("EarRecord").value_or(""), before);
    EXPECT_EQ(ear.tipText->GetText(), "MAX");
    EXPECT_EQ(rig.island->CellCount(), 5);

    // The clock is an hour further on by now, so the fresh record has to carry that later time.
    ear.spawner->ResetSpawner();
    rig.Tick();
    EXPECT_EQ(ear.amountText->GetText(), "0");
    EXPECT_EQ(ear.tipText->GetText(), "3min");
    EXPECT_EQ(rig.StoredRecord(BodyPart::Ear)->spawnTime, rig.clock->Now());
}

// One stored text and what becomes of it. expectReplaced tells whether a fresh record is written
// over the text or the text stays untouched.
struct Damaged {
    const char* name;
    const char* text;
    const char* expectLabel;
    int expectCells;
    bool expectReplaced;
};

class CellSpawnerDamagedRecordTest : public CellSpawnerTest, public ::testing::WithParamInterface<Damaged> {};

TEST_P(CellSpawnerDamagedRecordTest, ADamagedRecordNeitherCrashesNorFloodsTheIsland) {
    const Damaged& d = GetParam();
    rig.store->SetString("BrainsRecord", d.text);
    PartObjects& brains = Unlocked(BodyPart::Brains);
    rig.Tick(2);
    EXPECT_EQ(brains.amountText->GetText(), d.expectLabel);
    EXPECT_EQ(rig.island->CellCount(), d.expectCells);
    const std::string stored = rig.store->GetString("BrainsRecord").value_or("");
    if (d.expectReplaced) {
        EXPECT_EQ(stored, R"({"bodyPart":5,"spawnTime":"12/18/2024 21:05:07","amount":0})");
    } else {
        EXPECT_EQ(stored, d.text);
    }
}

// AboveCapacity keeps its 7 in the label and the store but puts only 5 cells on the island; its
// 307 seconds hold one full period, yet a full part gains nothing. Negative shows 0 and creates no
// cells, while the store keeps -2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellSpawnerDamagedRecordTest,
    ::testing::Values(Damaged{"Empty", "", "0", 0, true}, Damaged{"NotJson", "{amount:3", "0", 0, true},
                      Damaged{"AboveCapacity", R"({"bodyPart":5,"spawnTime":"12/18/2024 21:00:00","amount":7})", "7", 5,
                              false},
                      Damaged{"Negative", R"({"bodyPart":5,"spawnTime":"12/18/2024 21:05:07","amount":-2})", "0", 0,
                              false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
