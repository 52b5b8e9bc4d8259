/*
 * Checks how a level's block sequence becomes a row of blocks along z, which level asset a level
 * number selects, and how that level's look reaches the render settings and scenery. Most tests
 * build templates in code, put them in a Level and pass it to StartManager, which runs one frame
 * so that the track is laid. The results are then read back from the container's children, where
 * the starter comes first. To switch levels, a test sets the number in GameData and then either
 * calls UpdateCurrentLevel before RefreshEnv, or calls RebuildLevel and steps frames until the new
 * track appears.
 */
#include "game/level/LevelManager.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/physics/Collider.h"
#include "engine/platform/ScopedLogCapture.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Popup.h"
#include "game/opponents/ResourcesHub.h"
#include "game/ui/PopupManager.h"
#include "tests/game/level/RunWorldFixture.h"

namespace {

using Core::Level;
using Core::LevelManager;

class LevelManagerTest : public run_test::RunWorld {
protected:
    engine::GameObject* container = nullptr;
    engine::GameObject* starter = nullptr;
    // Points to the manager from the latest StartManager call; the world owns the object, so the
    // pointer is stale once that object is destroyed.
    LevelManager* manager = nullptr;

    void SetUp() override {
        container = world.CreateGameObject("Blocks");
        // 10 long and centred on z = 0: it ends at z = 5.
        starter = world.CreateGameObject("Block Starter Cude", &container->transform());
        AddBoxRenderer(*starter, {8, 1, 10});
    }

    /// A block 20 long (half-extent 10), its renderer bounds centred on its position.
    engine::Prefab Block(const std::string& name) {
        return MakeTemplate(name, [](engine::GameObject& o) { AddBoxRenderer(o, {8, 1, 20}); });
    }

    std::shared_ptr<const Level> LevelOf(std::vector<engine::Prefab> blocks) {
        auto level = std::make_shared<Level>();
        level->name = "test level";
        level->blockSequence = std::move(blocks);
        return level;
    }

    /// A level manager over the container that builds `levels` at its first frame.
    void StartManager(std::vector<std::shared_ptr<const Level>> levels) {
        engine::GameObject* o = world.CreateGameObject("Level Manager");
        // The object stays inactive until the container and levels are set, so the manager can't
        // start on empty fields.
        o->SetActive(false);
        manager = o->AddComponent<LevelManager>();
        manager->blockContainer = container;
        manager->levels = std::move(levels);
        o->SetActive(true);
        Step();
    }

    // Index 0 is the starter and the laid blocks follow in sequence order, so a count is one more
    // than the number of blocks built.
    std::vector<engine::Transform*> Blocks() const { return container->transform().Children(); }
};

TEST_F(LevelManagerTest, LaysBlocksEndToEndAndShiftsTheFinalBlock) {
    struct Case {
        const char* finalName;
        engine::Vector3 finalPos;
    };
    // Any name that contains "Normal" (case as written) ends 10 further on and 1 lower; any other
    // ends 2.5 nearer and 1 lower. The shipped tunnel finale, "Tunnel Normal", is one of the first.
    const engine::Vector3 further{0, -1, 65}, nearer{0, -1, 52.5f};
    const Case cases[] = {
        {"Final Normal", further}, {"Normal", further},     {"Tunnel Normal", further},
        {"Normal Road", further},  {"Final Boss", nearer}, {"Boss Bacteria", nearer},
        {"Tunnel", nearer},        {"normal end", nearer}, {"NORMAL", nearer},
    };
    for (const Case& c : cases) {
        StartManager({LevelOf({Block("Road A"), Block("Road B"), Block(c.finalName)})});
        auto blocks = Blocks();
        ASSERT_EQ(blocks.size(), 4u) << c.finalName;
        // The starter ends at 5 and half a block is 10, so the first centre is 5 + 10 = 15. That
        // block ends at 25, which puts the next centre at 35.
        EXPECT_EQ(blocks[1]->GetPosition(), engine::Vector3(0, 0, 15));
        EXPECT_EQ(blocks[2]->GetPosition(), engine::Vector3(0, 0, 35));
        // Without a shift the final block would be centred at 45 + 10 = 55, so the two outcomes
        // are 55 + 10 = 65 and 55 - 2.5 = 52.5.
        EXPECT_EQ(blocks[3]->GetPosition(), c.finalPos) << c.finalName;
        // This is where the block before the final one ends, 35 + 10 = 45, so it is the same
        // whichever way the final block moves.
        EXPECT_EQ(manager->lastBlockEndPos, engine::Vector3(0, 0, 45)) << c.finalName;

        // Starts at 1 to keep the starter for the next case. The old manager goes too, and the
        // step lets the destruction take effect, or the next count of 4 would include leftovers.
        for (size_t i = 1; i < blocks.size(); ++i) world.Destroy(&blocks[i]->gameObject());
        world.Destroy(&manager->gameObject());
        Step();
    }
}

TEST_F(LevelManagerTest, BlocksKeepTheStartersSideAndHeight) {
    // The starter must be moved before the manager's first frame, because the track is laid from
    // it then.
    starter->transform().SetPosition({1.5f, 2.0f, 0.0f});
    StartManager({LevelOf({Block("Road"), Block("End")})});
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1]->GetPosition(), engine::Vector3(1.5f, 2.0f, 15));
    // The end before this block is 25, so z is 25 + 10 - 2.5 = 32.5, and the height drops from 2
    // to 1. The recorded end below keeps the height of 2.
    EXPECT_EQ(blocks[2]->GetPosition(), engine::Vector3(1.5f, 1.0f, 32.5f));
    EXPECT_EQ(manager->lastBlockEndPos, engine::Vector3(1.5f, 2.0f, 25));
}

TEST_F(LevelManagerTest, ASingleBlockIsTheFinalBlockAfterTheStarter) {
    StartManager({LevelOf({Block("Only Normal")})});
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The starter's end takes the place of a previous block's end: 5 + 10 + 10 = 25.
    EXPECT_EQ(blocks[1]->GetPosition(), engine::Vector3(0, -1, 25));
    EXPECT_EQ(manager->lastBlockEndPos, engine::Vector3(0, 0, 5));
}

// The same prefab is both first and last, so the final block is not told apart by its place in the
// sequence alone. Its name contains "Normal", yet it stays at 45 + 10 = 55 instead of moving to
// 65.
TEST_F(LevelManagerTest, AFinalTemplateUsedEarlierGetsNoShift) {
    engine::Prefab repeated = Block("Road Normal");
    StartManager({LevelOf({repeated, Block("Road"), repeated})});
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[3]->GetPosition(), engine::Vector3(0, 0, 55));
    // No end is recorded in this case either, so the field keeps zero and not 45.
    EXPECT_EQ(manager->lastBlockEndPos, engine::Vector3(0.0f));
}

TEST_F(LevelManagerTest, AnEmptySequenceBuildsNothing) {
    StartManager({LevelOf({})});
    EXPECT_EQ(Blocks().size(), 1u);
    // The end stays at zero, not at the starter's own end of 5.
    EXPECT_EQ(manager->lastBlockEndPos, engine::Vector3(0.0f));
}

// The child Wall has a collider as well, to show that the removal stops at the root and leaves the
// block's inner walls solid.
TEST_F(LevelManagerTest, ABoxColliderOnABlocksRootIsRemoved) {
    engine::Prefab withBox = MakeTemplate("Boxed", [](engine::GameObject& o) {
        AddBoxRenderer(o, {8, 1, 20});
        o.AddComponent<engine::BoxCollider>();
        engine::GameObject* wall = o.GetWorld().CreateGameObject("Wall", &o.transform());
        wall->AddComponent<engine::BoxCollider>();
    });
    StartManager({LevelOf({withBox, Block("End")})});
    Step();
    engine::GameObject& block = Blocks()[1]->gameObject();
    EXPECT_EQ(block.GetComponent<engine::BoxCollider>(), nullptr);
    EXPECT_NE(block.transform().Find("Wall")->gameObject().GetComponent<engine::BoxCollider>(), nullptr);
}

TEST_F(LevelManagerTest, ABlockWithoutAMeshRendererStopsTheBuildWithAnError) {
    engine::Prefab bare = MakeTemplate("Bare", [](engine::GameObject&) {});
    // The capture must exist before StartManager, since the error is logged while the track is
    // being built.
    engine::ScopedLogCapture log;
    StartManager({LevelOf({Block("Road"), bare, Block("End")})});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Bare"));
    Step();
    // The starter and Road remain. The build stops at the bare block, so End is not laid although
    // it could be measured.
    EXPECT_EQ(Blocks().size(), 2u);
}

TEST_F(LevelManagerTest, LevelNumbersCycleThroughTheAssets) {
    std::vector<std::shared_ptr<const Level>> levels;
    for (int i = 0; i < 12; ++i) levels.push_back(LevelOf({}));
    StartManager(levels);
    // The index is (level - 1) modulo 12, wrapped to stay non-negative: 26 gives 25 mod 12 = 1, 0
    // gives -1 and so 11, and -11 gives -12 and so 0.
    const std::pair<int, int> cases[] = {{1, 0}, {2, 1}, {12, 11}, {13, 0}, {25, 0}, {26, 1}, {0, 11}, {-11, 0}};
    for (auto [levelNumber, asset] : cases) {
        GameData::SetLevel(levelNumber);
        manager->UpdateCurrentLevel();
        // The assets have identical contents, so this compares pointers to tell them apart.
        EXPECT_EQ(manager->currentLevel, levels[static_cast<size_t>(asset)]) << "level " << levelNumber;
    }
}

TEST_F(LevelManagerTest, NoLevelAssetsBuildNothing) {
    engine::ScopedLogCapture log;
    StartManager({});
    EXPECT_EQ(manager->currentLevel, nullptr);
    EXPECT_EQ(Blocks().size(), 1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "levels"));
}

TEST_F(LevelManagerTest, RefreshEnvAppliesTheLevelsLookAndKeepsFogWhenItIsOff) {
    auto foggy = std::make_shared<Level>();
    foggy->skyboxMaterial = {.set = true, .gradient = true, .horizonColor = {1, 0.6f, 0.6f, 1}, .topColor = {0.6f, 0, 0, 1}};
    foggy->enableFog = true;
    foggy->fogColor = {0.5f, 0.1f, 0.1f, 1};
    foggy->fogRange = {20, 90};
    foggy->backgroundView = Core::BackgroundView::Spike;
    foggy->groundColor = {0.2f, 0.3f, 0.4f, 1};
    auto clear = std::make_shared<Level>();
    clear->skyboxMaterial = {.set = true, .color = {0.3f, 0.5f, 1, 1}};
    clear->backgroundView = Core::BackgroundView::Bubbles;
    clear->groundColor = {0.9f, 0.8f, 0.7f, 1};

    // The first frame runs before the ground material and sceneries are assigned, so the look is
    // applied by explicit calls further down.
    StartManager({foggy, clear});
    engine::Material* ground = &world.GetSubsystem<engine::MaterialLibrary>().GetOrCreate("Ground");
    manager->groundMaterial = ground;
    std::map<Core::BackgroundView, engine::GameObject*> sceneries;
    for (auto view : {Core::BackgroundView::WaterGreen, Core::BackgroundView::Bubbles, Core::BackgroundView::Spike,
                      Core::BackgroundView::WireFrame}) {
        sceneries[view] = world.CreateGameObject("Scenery");
        manager->BackgroundViewMap[view] = sceneries[view];
    }
    auto& settings = world.GetSubsystem<engine::RenderSettings>();

    auto activeViews = [&] {
        std::vector<Core::BackgroundView> out;
        for (auto& [view, object] : sceneries) {
            if (object->IsActiveSelf()) out.push_back(view);
        }
        return out;
    };

    GameData::SetLevel(1);
    manager->UpdateCurrentLevel();
    manager->RefreshEnv();
    EXPECT_EQ(settings.skyMode, engine::SkyMode::Gradient);
    EXPECT_EQ(settings.skyTopColor, foggy->skyboxMaterial.topColor);
    EXPECT_EQ(settings.skyHorizonColor, foggy->skyboxMaterial.horizonColor);
    EXPECT_TRUE(settings.fog);
    EXPECT_EQ(ground->GetColor(), foggy->groundColor);
    EXPECT_EQ(activeViews(), std::vector{Core::BackgroundView::Spike});

    GameData::SetLevel(2);
    manager->UpdateCurrentLevel();
    manager->RefreshEnv();
    EXPECT_EQ(settings.skyMode, engine::SkyMode::Solid);
    EXPECT_EQ(settings.skyColor, clear->skyboxMaterial.color);
    EXPECT_FALSE(settings.fog);
    // With fog off, the clear level's own fog values are not copied: the colour and the 20 to 90
    // range are still those of the foggy level.
    EXPECT_EQ(settings.fogColor, foggy->fogColor);
    EXPECT_EQ(settings.fogStartDistance, 20);
    EXPECT_EQ(settings.fogEndDistance, 90);
    EXPECT_EQ(ground->GetColor(), clear->groundColor);
    EXPECT_EQ(activeViews(), std::vector{Core::BackgroundView::Bubbles});
}

TEST_F(LevelManagerTest, RebuildLeavesOnlyTheStarterUntilTheNextLevelIsLaid) {
    world.CreateGameObject("Popups")->AddComponent<UI::PopupManager>();
    world.GetSubsystem<engine::ui::PopupService>().Register(UI::PopupManager::kDarkPopup,
                                                            MakeTemplate("Dark", [](engine::GameObject&) {}));
    engine::GameObject* hubObject = world.CreateGameObject("Resources");
    auto* hub = hubObject->AddComponent<ResourcesHub>();
    hub->runwayLeftCollider = world.CreateGameObject("Runway Left Collider");
    // Switched off beforehand so that the check after RebuildLevel proves the rebuild turned it
    // on.
    hub->runwayLeftCollider->SetActive(false);

    auto first = LevelOf({Block("Road"), Block("Road Normal")});
    auto second = LevelOf({Block("Short"), Block("Long"), Block("Boss End")});
    StartManager({first, second});
    ASSERT_EQ(Blocks().size(), 3u);

    UI::PopupManager::Instance->OpenDarkPopup({});
    GameData::SetLevel(2);
    manager->RebuildLevel();
    EXPECT_TRUE(hub->runwayLeftCollider->IsActiveSelf());

    // Compares identity as well as count, so a starter that was destroyed and replaced would fail.
    auto onlyStarter = [&] {
        auto blocks = Blocks();
        return blocks.size() == 1 && blocks[0] == &starter->transform();
    };
    // Destroyed blocks go at the end of the frame; the new track comes with a later 0.2 s check.
    for (int frame = 1; frame <= 9; ++frame) {
        Step();
        EXPECT_TRUE(onlyStarter()) << "frame " << frame;
    }
    Step();  // 0.2 s after the rebuild
    // The starter plus the three blocks of the second level; anything left from the first would
    // raise the count.
    EXPECT_EQ(Blocks().size(), 4u);
    EXPECT_EQ(manager->currentLevel, second);
    EXPECT_EQ(UI::PopupManager::Instance->CurrentDarkPopup()->GetState(), engine::ui::PopupState::Closing);
}

TEST_F(LevelManagerTest, ASecondRebuildBeforeTheFirstHasLaidItsTrackLaysOnlyOne) {
    StartManager({LevelOf({Block("Road"), Block("Road Normal")})});
    manager->RebuildLevel();
    // Three frames are 0.06 s, so the second rebuild arrives while the first is still waiting for
    // its 0.2 s check.
    Step(3);
    manager->RebuildLevel();
    // Thirty frames are enough for both waits to run out. One track gives the starter and two
    // blocks, while laying it twice would give 5 children.
    StepSeconds(0.6);
    EXPECT_EQ(Blocks().size(), 3u);
}

}  // namespace
