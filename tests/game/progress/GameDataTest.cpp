/*
 * Checks the saved progress: defaults, write-through to a preference store, the unlocked body
 * parts and recovery from unreadable values. The progress is static and so shared by the whole
 * process, which is why the fixture resets it before and after each test. A test loads from a
 * store, changes values through the setters, then simulates a restart to see what was really
 * persisted. A listener records the writes, and an event log stands behind the tracking proxy to
 * record what is reported.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/core/World.h"
#include "engine/platform/MemoryPreferenceStore.h"
#include "engine/platform/ScopedLogCapture.h"
#include "game/analytics/TrackingProxy.h"
#include "game/progress/GameData.h"
#include "sdk/attribution/EventLogAttribution.h"

namespace {

/// A store that remembers every write, and the progress reset to a fresh process around each test.
class GameDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameData::ResetForTests();
        // Recording at the store also catches writes that leave a value unchanged, which comparing
        // stored values could not show.
        store.SetWriteListener([this](const std::string& key, const engine::PreferenceValue& value) {
            writes.emplace_back(key, value);
        });
        Tracking::TrackingProxy::SetSdk(&sdk);
    }
    void TearDown() override {
        // The proxy and the static progress outlive the fixture, so both must let go of its
        // members before these are destroyed.
        Tracking::TrackingProxy::SetSdk(nullptr);
        GameData::ResetForTests();
    }
    /// A process restart: fresh values, then the load from the same store.
    void Restart() {
        // Without the reset, values still in memory could hide a value that was never stored.
        GameData::ResetForTests();
        GameData::Load(store);
    }

    engine::MemoryPreferenceStore store;
    std::vector<std::pair<std::string, engine::PreferenceValue>> writes;
    attribution::EventLogAttribution sdk;
};

TEST_F(GameDataTest, FirstStartHasTheDefaultsAndWritesNothing) {
    GameData::Load(store);
    EXPECT_EQ(GameData::Level(), 1);
    EXPECT_EQ(GameData::Point(), 0);
    EXPECT_EQ(GameData::Count(), 0);
    EXPECT_EQ(GameData::StartCells(), 1);
    EXPECT_TRUE(GameData::UnlockedBodyParts().empty());
    EXPECT_TRUE(writes.empty());
}

TEST_F(GameDataTest, EveryWriteGoesThroughUnderItsKeyAlsoWhenUnchanged) {
    GameData::Load(store);
    GameData::SetLevel(3);
    // Point is already 0 here, yet this call must still produce its own write in the expected
    // list.
    GameData::SetPoint(0);
    GameData::SetCount(12);
    GameData::SetStartCells(40);
    const decltype(writes) expected = {{"Level", 3}, {"Point", 0}, {"Count", 12}, {"StartCells", 40}};
    EXPECT_EQ(writes, expected);
    Restart();
    EXPECT_EQ(GameData::Level(), 3);
    EXPECT_EQ(GameData::Count(), 12);
    EXPECT_EQ(GameData::StartCells(), 40);
}

TEST_F(GameDataTest, UnlockingStoresTheWrappedListInOrderAndReportsOnce) {
    GameData::Load(store);
    GameData::SetLevel(3);
    GameData::SetCount(4);
    // Drops the writes of the two setters above, so that the count below covers the unlocks alone.
    writes.clear();

    GameData::UnlockPart(BodyPart::Heart);
    GameData::UnlockPart(BodyPart::Stomach);
    GameData::UnlockPart(BodyPart::Heart);
    // Heart is 1 and Stomach is 0, so the list shows the order of unlocking and not the numeric
    // order.
    EXPECT_EQ(store.GetString("UnlockedBodyParts"), R"({"Items":[1,0]})");
    EXPECT_EQ(writes.size(), 2u) << "the repeated unlock stores nothing";
    ASSERT_EQ(sdk.Events().size(), 2u);
    EXPECT_EQ(sdk.Events()[0].parameters,
              (std::map<std::string, std::string>{{"Mini Consumption", "level : 3 count : 4 type : Heart"}}));
    EXPECT_EQ(sdk.Events()[1].parameters.at("Mini Consumption"), "level : 3 count : 4 type : Stomach");

    Restart();
    EXPECT_EQ(GameData::UnlockedBodyParts(), (std::vector<BodyPart>{BodyPart::Heart, BodyPart::Stomach}));
    EXPECT_TRUE(GameData::IsUnlocked(BodyPart::Stomach));
    EXPECT_FALSE(GameData::IsUnlocked(BodyPart::Eye));
}

TEST_F(GameDataTest, StoredValuesThatCannotBeReadCountAsAbsentAndAreLogged) {
    struct Case {
        const char* text;
        bool logged;
    };
    // The logged cases are a cut-off text, a bare list without the wrapper, a number that is no
    // body part, a string in place of the list, and a wrapper with the wrong member name.
    const Case cases[] = {{"", false},
                          {"{\"Items\":[1,", true},
                          {"[1,0]", true},
                          {"{\"Items\":[9]}", true},
                          {"{\"Items\":\"1\"}", true},
                          {"{\"Stuff\":[1]}", true}};
    for (const Case& k : cases) {
        store.SetString("UnlockedBodyParts", k.text);
        // Opened before the restart to catch messages from the load, and anew for each case so
        // that an earlier message can't satisfy a later check.
        engine::ScopedLogCapture log;
        Restart();
        EXPECT_TRUE(GameData::UnlockedBodyParts().empty()) << k.text;
        EXPECT_EQ(log.Contains("UnlockedBodyParts"), k.logged) << k.text;
    }
    // A number field holding text falls back to its default of 1 in the same way.
    store.SetString("Level", "seven");
    engine::ScopedLogCapture log;
    Restart();
    EXPECT_EQ(GameData::Level(), 1);
    EXPECT_TRUE(log.Contains("\"Level\""));
}

TEST_F(GameDataTest, TheRunScenesGameDataLoadsAndWritesThroughTheWorldsStore) {
    {
        engine::World world;
        world.GetStore().SetInt("Point", 250);
        world.CreateGameObject("Game Data")->AddComponent<GameData>();
        EXPECT_EQ(GameData::Point(), 250);
        GameData::SetPoint(300);
        EXPECT_EQ(world.GetStore().GetInt("Point"), 300);
    }
    EXPECT_EQ(GameData::Store(), nullptr) << "nothing is written to a store that is gone";
    // Once the world is gone, setters still change the value in memory; they just have no store to
    // write to.
    GameData::SetPoint(310);
    EXPECT_EQ(GameData::Point(), 310);
}

}  // namespace
