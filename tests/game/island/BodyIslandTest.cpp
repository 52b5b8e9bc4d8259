/*
 * Runs a body island in a headless world and checks how parts are unlocked and how cells are added
 * and claimed. The tests keep one order: game data and stored records that the start depends on,
 * then BeginIsland, AddPart where a part is needed, Build, and a Tick so that the island and the
 * spawners of shown parts start. After that a test acts through a button or the island and reads
 * the scene objects, the preference store and the analytics events. Game data and ClaimAmount are
 * global, so the rig resets them before and after each test.
 */
#include "game/island/BodyIsland.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/platform/ScopedLogCapture.h"
#include "tests/game/island/IslandRig.h"

namespace {

using cellstorm::test::IslandRig;
using cellstorm::test::PartObjects;
using Island::BodyIsland;

// One state of a part and the tip objects expected to be active in it. requireText and unlock are
// not compared for an unlocked part, because the test returns before reading them.
struct TipCase {
    const char* name;
    int level;
    int unlockLevel;
    bool unlocked;
    bool building, require, levelGroup, requireText, unlock;
};

class BodyPartTipTest : public ::testing::TestWithParam<TipCase> {};

TEST_P(BodyPartTipTest, TheTipShowsWhatThePartNeeds) {
    const TipCase& c = GetParam();
    IslandRig rig;
    GameData::SetLevel(c.level);
    // Unlocking before Build means the first frame already finds the part owned, so the building
    // is shown without a purchase.
    if (c.unlocked) GameData::UnlockPart(BodyPart::Heart);
    rig.BeginIsland();
    PartObjects& heart = rig.AddPart(BodyPart::Heart, c.unlockLevel, 1500);
    rig.Build();
    rig.Tick();

    EXPECT_EQ(heart.building->IsActiveSelf(), c.building);
    EXPECT_EQ(heart.Tip(BodyIsland::kRequirePath)->IsActiveSelf(), c.require);
    EXPECT_EQ(heart.Tip(BodyIsland::kLevelPath)->IsActiveSelf(), c.levelGroup);
    if (c.unlocked) return;
    EXPECT_EQ(heart.Tip(BodyIsland::kRequireTextPath)->IsActiveSelf(), c.requireText);
    EXPECT_EQ(heart.TipText(BodyIsland::kRequireTextPath)->GetText(), "Require\nLv " + std::to_string(c.unlockLevel));
    EXPECT_EQ(heart.Tip(BodyIsland::kUnlockPath)->IsActiveSelf(), c.unlock);
    EXPECT_EQ(heart.TipText(BodyIsland::kUnlockTextPath)->GetText(), "1,500");
    EXPECT_TRUE(heart.UnlockButton()->HasOnClick());
    // A spawner that starts without a record writes one, so a missing key shows that this one
    // never started.
    EXPECT_FALSE(rig.store->HasKey("HeartRecord")) << "a locked part's spawner stays inside its hidden building";
}

// LevelReached uses level 5 against unlock level 5, so equality is enough. Unlocked has level 1
// against 5: ownership decides and the level no longer counts.
INSTANTIATE_TEST_SUITE_P(Cases, BodyPartTipTest,
                         ::testing::Values(TipCase{"LevelNotReached", 3, 5, false, false, true, false, true, false},
                                           TipCase{"LevelReached", 5, 5, false, false, true, false, false, true},
                                           TipCase{"Unlocked", 1, 5, true, true, false, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BodyIslandTest, BuyingWithExactlyThePriceUnlocksThePartAndStartsItsSpawner) {
    IslandRig rig;
    GameData::SetLevel(4);
    GameData::SetPoint(299);
    rig.BeginIsland();
    PartObjects& lungs = rig.AddPart(BodyPart::Lungs, 4, 300);
    rig.Build();
    rig.Tick();

    // Click reports true although the balance is short: the button accepts the click, and the
    // purchase is refused behind it, with 299 against a price of 300.
    EXPECT_TRUE(lungs.UnlockButton()->Click());
    EXPECT_EQ(GameData::Point(), 299) << "one coin short: nothing happens";
    EXPECT_FALSE(GameData::IsUnlocked(BodyPart::Lungs));
    EXPECT_TRUE(rig.EventValues("Mini Consumption").empty());

    GameData::SetPoint(300);
    lungs.UnlockButton()->Click();
    EXPECT_EQ(GameData::Point(), 0);
    // The spent balance must already be in the store, with no frame or save call in between.
    EXPECT_EQ(rig.store->GetInt("Point"), 0);
    EXPECT_TRUE(GameData::IsUnlocked(BodyPart::Lungs));
    EXPECT_TRUE(lungs.building->IsActiveSelf());
    EXPECT_FALSE(lungs.Tip(BodyIsland::kRequirePath)->IsActiveSelf());
    EXPECT_EQ(rig.EventValues("Mini Consumption"), std::vector<std::string>{"level : 4 count : 0 type : Lungs"});
    // The click made the building active, but its spawner starts in the next frame, and that start
    // writes the first record.
    rig.Tick();
    EXPECT_TRUE(rig.store->HasKey("LungsRecord"));
}

TEST(BodyIslandTest, ANewCellStartsAtAWayPointAtItsOwnHeightHeadingForALinkedOne) {
    IslandRig rig;
    // Six points on a circle of radius 10 lie 10 units from their neighbours, so a match within
    // 1e-4 can mean only one point.
    rig.BeginIsland(6);
    rig.Build();
    rig.Tick();
    // No frame runs between adding and checking, so the cells still stand where they were placed.
    for (int i = 0; i < 20; ++i) rig.island->AddCell();
    ASSERT_EQ(rig.island->CellCount(), 20);

    for (engine::Transform* child : rig.container->transform().Children()) {
        auto* cell = child->gameObject().GetComponent<Island::Cell>();
        if (!child->gameObject().IsActiveSelf()) continue;  // the spare child
        ASSERT_NE(cell, nullptr);
        const engine::Vector3 p = child->GetPosition();
        // The way points are at y 0 and the cell template at 0.5, so this height can't come from
        // the point.
        EXPECT_FLOAT_EQ(p.y, 0.5f);
        const Island::WayPoint* start = nullptr;
        for (Island::WayPoint* wp : rig.points) {
            const engine::Vector3 w = wp->transform().GetPosition();
            if (std::abs(w.x - p.x) < 1e-4f && std::abs(w.z - p.z) < 1e-4f) start = wp;
        }
        ASSERT_NE(start, nullptr) << "placed on a way point's x and z";
        bool linked = false;
        // Each point links to both neighbours and either is accepted, so the test doesn't depend
        // on which one is picked.
        for (const auto& l : start->linkedPoints) linked = linked || l == cell->targetWayPoint;
        EXPECT_TRUE(linked);
    }
}

TEST(BodyIslandTest, WithoutWayPointsNoStrayCellIsLeftInTheContainer) {
    IslandRig rig;
    rig.BeginIsland(0);
    rig.Build();
    rig.Tick();
    engine::ScopedLogCapture log;
    // The call is expected to fail with the logged message. The one child left is the spare, so a
    // cell made before the failure must not stay behind.
    rig.world->SafeCall(rig.island, "AddCell", [&] { rig.island->AddCell(); });
    EXPECT_EQ(rig.container->transform().GetChildCount(), 1);
    EXPECT_TRUE(log.Contains("List member is not enough"));
}

TEST(BodyIslandTest, AClaimTakesEveryCellWithinTheDelayAndResetsOnlyTheShownSpawners) {
    IslandRig rig;
    // 60 seconds is less than one 180-second period, so no cell is added to the 4 held ones.
    rig.StoreRecord(BodyPart::Stomach, 4, 60);
    rig.StoreRecord(BodyPart::Heart, 3, 60);  // locked: its spawner is hidden
    GameData::UnlockPart(BodyPart::Stomach);
    rig.BeginIsland();
    rig.AddPart(BodyPart::Stomach, 1, 0);
    rig.AddPart(BodyPart::Heart, 1, 0);
    rig.Build();
    rig.Tick();
    // The stomach spawner gave back 4 cells on its start, and 3 more make 7. The 3 in the hidden
    // heart's record are not on the island.
    for (int i = 0; i < 3; ++i) rig.island->AddCell();
    ASSERT_EQ(rig.island->CellCount(), 7);
    const std::string heartBefore = rig.store->GetString("HeartRecord").value_or("");

    rig.island->ClaimCell();
    EXPECT_EQ(BodyIsland::ClaimAmount, 7);
    EXPECT_TRUE(rig.island->IsClaiming());
    EXPECT_EQ(rig.StoredRecord(BodyPart::Stomach)->amount, 0);
    // A reset restarts the period at the current time, so the 60 seconds already waited are gone.
    EXPECT_EQ(rig.StoredRecord(BodyPart::Stomach)->spawnTime, rig.clock->Now());
    EXPECT_EQ(rig.store->GetString("HeartRecord").value_or(""), heartBefore);
    EXPECT_EQ(rig.EventValues("Mini Claim"), std::vector<std::string>{"level : 1 count : 0 amount : 7"});

    // The cells leave over time and not in the claim call, which is why IsClaiming was still true
    // above.
    rig.Tick(36);  // 0.72 s
    EXPECT_EQ(rig.island->CellCount(), 0);
    EXPECT_FALSE(rig.island->IsClaiming());
    ASSERT_EQ(rig.container->transform().GetChildCount(), 1);
    EXPECT_EQ(rig.container->transform().GetChild(0)->gameObject().GetName(), "Spare");

    // No cell is left, so this claim adds 0 and ClaimAmount stays 7: it is a sum over claims, not
    // the size of the last one.
    rig.island->ClaimCell();
    EXPECT_EQ(BodyIsland::ClaimAmount, 7);
    EXPECT_EQ(rig.EventValues("Mini Claim").back(), "level : 1 count : 0 amount : 7") << "the running total";
}

TEST(BodyIslandTest, EachClaimedCellLeavesAnEffectAtItsPlaceOnTheIslandsFloor) {
    IslandRig rig;
    rig.BeginIsland();
    // The template is inactive, so an active effect below shows that the island switched it on.
    rig.island->claimVfx = engine::Prefab::FromFunction(
        "Claim", [](engine::World& w, engine::Scene& s, engine::Transform* parent) {
            engine::GameObject* o = w.CreateGameObject("Claim", parent, &s);
            o->SetActive(false);
            return o;
        });
    // Moving the island off the origin separates world from local coordinates: x and z are
    // compared in world space, the height relative to the island.
    rig.root->transform().SetPosition({100.0f, 3.0f, 0.0f});
    rig.Build();
    rig.Tick();
    rig.island->AddCell();
    // Index 0 is the inactive spare, so the new cell is child 1.
    engine::Transform* cell = rig.container->transform().GetChild(1);
    // Without speed the cell keeps the position read next until it is removed, which can be
    // several frames after the claim.
    cell->gameObject().GetComponent<Island::Cell>()->speed = 0.0f;
    const engine::Vector3 at = cell->GetPosition();
    rig.island->ClaimCell();
    rig.Tick(36);

    engine::Transform* effect = rig.root->transform().Find("Claim");
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->gameObject().IsActiveSelf());
    EXPECT_NEAR(effect->GetPosition().x, at.x, 1e-3f);
    EXPECT_NEAR(effect->GetPosition().z, at.z, 1e-3f);
    EXPECT_NEAR(effect->GetLocalPosition().y, BodyIsland::kClaimEffectHeight, 1e-5f);
}

}  // namespace
