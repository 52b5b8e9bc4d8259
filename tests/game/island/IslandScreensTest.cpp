/*
 * Drives the menu and the island screen through loading, claiming and leaving an island scene that
 * a provider builds in code. LoadScene and UnloadScene change the screen's state at once, but the
 * work finishes over later frames, so the tests wait with TickUntil and tick once more before they
 * read refreshed buttons. The rig supplies the world, store, clock and event log; its own island
 * is not built here, and BodyIsland::Instance comes from the loaded scene. The menu tests need no
 * scene: they set up data, call the menu and read the result.
 */
#include "game/island/IslandScreens.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/platform/ScopedLogCapture.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Popup.h"
#include "game/progress/GameManager.h"
#include "game/ui/PopupManager.h"
#include "tests/game/island/IslandRig.h"

namespace {

using cellstorm::test::CellTemplate;
using cellstorm::test::IslandRig;
using Island::BodyIsland;
using Island::IslandSceneState;
using Island::IslandUi;
using Island::MenuUi;

/// Serves "MIni" as a small island (a container with its spare child, a cell template and two
/// linked way points), or fails to.
class IslandProvider final : public engine::SceneProvider {
public:
    // Set this before a load begins: the scene is read on a worker thread, and the flag has no
    // lock.
    bool fail = false;
    std::shared_ptr<const engine::PrefabSource> LoadScene(const std::string& name, std::string& error) const override {
        if (fail || name != "MIni") {
            // A null result together with a filled error text is how the provider reports the
            // failure.
            error = "content/scenes/MIni.json: broken on purpose";
            return nullptr;
        }
        // This only wraps the function that builds the island; the objects appear when the scene
        // is instantiated. They are created in the scene passed in, so they go away with it on
        // unloading.
        return engine::Prefab::FromFunction("MIni", [](engine::World& w, engine::Scene& s, engine::Transform* parent) {
                   engine::GameObject* root = w.CreateGameObject("Island", parent, &s);
                   auto* island = root->AddComponent<BodyIsland>();
                   engine::GameObject* cells = w.CreateGameObject("Cells", &root->transform(), &s);
                   w.CreateGameObject("Spare", &cells->transform(), &s)->SetActive(false);
                   island->cellContainer = cells;
                   island->playerCell = CellTemplate();
                   auto* a = w.CreateGameObject("A", &root->transform(), &s)->AddComponent<Island::WayPoint>();
                   auto* b = w.CreateGameObject("B", &root->transform(), &s)->AddComponent<Island::WayPoint>();
                   // B stands 8 units from A and each links to the other, so a new cell has a
                   // target whichever point it starts at.
                   b->transform().SetLocalPosition({8, 0, 0});
                   a->linkedPoints = {b};
                   b->linkedPoints = {a};
                   island->wayPoints = {a, b};
                   return root;
               })
            .Source();
    }
};

engine::ui::Button* AddButton(engine::World& w, const std::string& name, engine::Transform* parent) {
    return w.CreateGameObject(name, parent)->AddComponent<engine::ui::Button>();
}
engine::ui::Text* AddText(engine::World& w, const std::string& name, engine::Transform* parent) {
    return w.CreateGameObject(name, parent)->AddComponent<engine::ui::Text>();
}

/// The run side in code: the game manager, the dark popup, both screens and the menu's helper.
class IslandScreensTest : public ::testing::Test {
protected:
    IslandScreensTest() {
        engine::World& w = *rig.world;
        provider = std::make_shared<IslandProvider>();
        w.SetSceneProvider(provider);
        // Loading brings up a dark popup, which the first test requires to be present, so a prefab
        // has to be registered under this name before a load.
        w.GetSubsystem<engine::ui::PopupService>().Register(
            "Dark", engine::Prefab::FromFunction("Dark", [](engine::World& world, engine::Scene& s, engine::Transform* p) {
                return world.CreateGameObject("Dark", p, &s);
            }));
        popups = w.CreateGameObject("Popup Manager")->AddComponent<UI::PopupManager>();
        w.CreateGameObject("Game Manager")->AddComponent<GameManager>();
        helper = w.CreateGameObject("BI Helper")->AddComponent<Island::BiHelper>();

        // The batch holds back activation until the constructor ends, so both screens find their
        // widget fields already set when they wake.
        engine::World::ActivationBatch batch(w);
        engine::GameObject* menuScreen = w.CreateGameObject("Menu UI");
        menu = menuScreen->AddComponent<MenuUi>();
        menu->levelText = AddText(w, "Level Text", &menuScreen->transform());
        menu->balanceText = AddText(w, "Balance Text", &menuScreen->transform());
        menu->progressBar = w.CreateGameObject("Level Progress", &menuScreen->transform())->AddComponent<engine::ui::ProgressBar>();
        menu->cloverTip = w.CreateGameObject("Clover Tip", &menuScreen->transform());
        menu->cellTip = w.CreateGameObject("Cell Tip", &menuScreen->transform());
        menu->islandButton = islandButton = AddButton(w, "Island Button", &menuScreen->transform());

        engine::GameObject* islandScreen = w.CreateGameObject("Island UI");
        screen = islandScreen->AddComponent<IslandUi>();
        screen->balanceText = AddText(w, "Balance Text", &islandScreen->transform());
        screen->cellAmount = AddText(w, "Cell Amount", &islandScreen->transform());
        screen->claimButton = claimButton = AddButton(w, "Claim Button", &islandScreen->transform());
        // The test wires this click itself. Loading and leaving are tested by calling LoadScene
        // and UnloadScene directly, not through the other two buttons.
        claimButton->SetOnClick([this] { screen->ClaimAll(); });
        screen->backButton = backButton = AddButton(w, "Back Button", &islandScreen->transform());
        // Two different colours, so a test can tell which of them was put into the render
        // settings.
        screen->islandColor = {0.9f, 0.8f, 0.7f, 1.0f};
        screen->originColor = {0.2f, 0.3f, 0.4f, 1.0f};
    }

    /// Ticks until the island scene is in the given state; false after 500 frames. The scene is
    /// parsed on a worker thread, so the frames take a little real time.
    bool TickUntil(IslandSceneState state) {
        // The state is checked before each frame, so one that is already reached returns without
        // ticking. The sleep gives the worker thread real time; without it all 500 frames could
        // pass before the scene is read.
        for (int frame = 0; frame < 500; ++frame) {
            if (screen->SceneState() == state) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rig.Tick();
        }
        // Covers a state that is reached in the very last frame.
        return screen->SceneState() == state;
    }
    engine::Color Ambient() { return rig.world->GetSubsystem<engine::RenderSettings>().ambientLight; }

    IslandRig rig;
    std::shared_ptr<IslandProvider> provider;
    UI::PopupManager* popups = nullptr;
    Island::BiHelper* helper = nullptr;
    MenuUi* menu = nullptr;
    IslandUi* screen = nullptr;
    engine::ui::Button* islandButton = nullptr;
    engine::ui::Button* claimButton = nullptr;
    engine::ui::Button* backButton = nullptr;
};

TEST_F(IslandScreensTest, LoadIsOfferedOnlyWhileTheIslandIsAbsentAndUnloadOnlyWhileItIsLoaded) {
    rig.Tick();
    EXPECT_TRUE(islandButton->IsInteractable());
    EXPECT_FALSE(backButton->IsInteractable());
    EXPECT_FALSE(claimButton->IsInteractable());

    engine::ScopedLogCapture log;
    screen->LoadScene();
    EXPECT_EQ(screen->SceneState(), IslandSceneState::Loading);
    ASSERT_NE(popups->CurrentDarkPopup(), nullptr);
    // A frame passes so that the screens can bring their buttons in line with the new state.
    rig.Tick();
    EXPECT_FALSE(islandButton->IsInteractable());
    EXPECT_FALSE(backButton->IsInteractable()) << "nothing to leave yet";
    screen->LoadScene();  // a second tap while loading
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "cannot be loaded now"));

    ASSERT_TRUE(TickUntil(IslandSceneState::Loaded));
    rig.Tick();
    EXPECT_FALSE(islandButton->IsInteractable());
    EXPECT_TRUE(backButton->IsInteractable());
    EXPECT_TRUE(claimButton->IsInteractable());
    EXPECT_FALSE(log.Contains("already loaded")) << "the second tap must not have started a load";

    // The next checks run without a tick: leaving must disable both controls within the call, or a
    // tap in the same frame could still claim or leave.
    screen->UnloadScene();
    EXPECT_EQ(screen->SceneState(), IslandSceneState::Unloading);
    EXPECT_FALSE(backButton->IsInteractable());
    EXPECT_FALSE(claimButton->IsInteractable());
    // A second call must only warn and must not disturb the unload in progress, which still has to
    // reach Absent below.
    screen->UnloadScene();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "cannot be unloaded now"));
    rig.Tick();
    EXPECT_FALSE(islandButton->IsInteractable()) << "still unloading";

    ASSERT_TRUE(TickUntil(IslandSceneState::Absent));
    rig.Tick();
    EXPECT_TRUE(islandButton->IsInteractable());
    // The island went with its scene, so the global instance must not refer to it any more.
    EXPECT_EQ(BodyIsland::Instance.Get(), nullptr);
}

TEST_F(IslandScreensTest, AFailedLoadOffersTheIslandAgainOnceTheDarkPopupLifts) {
    provider->fail = true;
    rig.Tick();
    screen->LoadScene();
    // The state is Loading right after the call, so this wait can't succeed before the failure has
    // been handled.
    ASSERT_TRUE(TickUntil(IslandSceneState::Absent));
    rig.Tick();
    EXPECT_TRUE(islandButton->IsInteractable());
    EXPECT_EQ(rig.world->GetScene("MIni"), nullptr);
}

TEST_F(IslandScreensTest, TheClaimControlWaitsUntilTheLastClaimsCellsAreGone) {
    rig.Tick();
    screen->LoadScene();
    ASSERT_TRUE(TickUntil(IslandSceneState::Loaded));
    rig.Tick();
    BodyIsland* island = BodyIsland::Instance.Get();
    ASSERT_NE(island, nullptr);
    for (int i = 0; i < 3; ++i) island->AddCell();
    // One frame lets the amount label catch up with the three new cells.
    rig.Tick();
    EXPECT_EQ(screen->cellAmount->GetText(), "3");

    ASSERT_TRUE(claimButton->Click());
    EXPECT_EQ(BodyIsland::ClaimAmount, 3);
    // Read without a tick, so the control has to turn off within the click.
    EXPECT_FALSE(claimButton->IsInteractable());
    // A direct call bypasses the button's interactable state, so ClaimAll has to refuse by itself;
    // otherwise the 3 leaving cells would be added again and the total would be 6.
    screen->ClaimAll();  // reached some other way while the cells are leaving
    EXPECT_EQ(BodyIsland::ClaimAmount, 3) << "leaving cells must not be claimed twice";
    EXPECT_EQ(rig.EventValues("Mini Claim").size(), 1u);

    // 36 frames of 0.02 s are 0.72 s, long enough for the claimed cells to be gone.
    rig.Tick(36);
    EXPECT_TRUE(claimButton->IsInteractable());
    EXPECT_EQ(screen->cellAmount->GetText(), "0");
}

TEST_F(IslandScreensTest, EnteringAndLeavingSwitchTheAmbientLightAndTheBalanceFollowsPurchases) {
    GameData::SetLevel(7);
    GameData::SetCount(2);
    GameData::SetPoint(12345);
    // Called directly, so the light, the balance text and the enter event are checked without a
    // loaded scene.
    screen->InitData();
    EXPECT_EQ(Ambient(), screen->islandColor);
    EXPECT_EQ(screen->balanceText->GetText(), "12,345");
    EXPECT_EQ(rig.EventValues("Mini Enter"), std::vector<std::string>{"level : 7 count : 2"});

    // Setting a lower balance and unlocking a part together act as a purchase. No frame runs
    // before the check, so the label must follow within these calls.
    GameData::SetPoint(45);
    GameData::UnlockPart(BodyPart::Eye);
    EXPECT_EQ(screen->balanceText->GetText(), "45");

    screen->LoadScene();
    ASSERT_TRUE(TickUntil(IslandSceneState::Loaded));
    // The old light is back as soon as leaving begins, while the scene is still unloading.
    screen->UnloadScene();
    EXPECT_EQ(Ambient(), screen->originColor);
}

TEST_F(IslandScreensTest, TheMenuShowsLevelBalanceAndThePlaceInTheGroupOfFive) {
    // Level 7 is the second of its group of five: (7 - 1) % 5 = 1 of 4 steps, so the bar stands at
    // 0.25.
    GameData::SetLevel(7);
    GameData::SetPoint(1234567);
    menu->RefreshData();
    EXPECT_EQ(menu->levelText->GetText(), "Level 7");
    EXPECT_EQ(menu->balanceText->GetText(), "1.2M") << "seven digits abbreviate so the balance never wraps";
    EXPECT_FLOAT_EQ(menu->progressBar->GetValue(), 0.25f);
    // The bar has to take its value at once and not run towards it.
    EXPECT_FALSE(menu->progressBar->IsAnimating());

    // The expected values follow ((level - 1) % 5) / 4: levels 5 and 10 fill the bar, and levels 6
    // and 11 start again at 0.
    const std::pair<int, float> groups[] = {{1, 0.0f}, {2, 0.25f}, {3, 0.5f}, {4, 0.75f}, {5, 1.0f}, {6, 0.0f}, {10, 1.0f}, {11, 0.0f}};
    for (const auto& [level, progress] : groups) EXPECT_FLOAT_EQ(MenuUi::LevelGroupProgress(level), progress) << level;
}

// The two conditions behind the hints and the hints they should produce. affordable is about the
// price of a locked part, full about the stored cells of an unlocked one.
struct HintCase {
    const char* name;
    bool affordable;
    bool full;
    bool expectClover;
    bool expectCell;
};

class MenuHintTest : public IslandScreensTest, public ::testing::WithParamInterface<HintCase> {};

TEST_P(MenuHintTest, AtMostOneHintShowsAndTheCellHintWins) {
    const HintCase& c = GetParam();
    // The Eye part stays locked and costs 500. Its building and tip can be null because the hint
    // depends on the price and not on scene objects.
    helper->Configs[BodyPart::Eye] = Island::BodyPartConfig{nullptr, nullptr, 1, 500};
    // A balance equal to the price counts as affordable; one coin less doesn't.
    GameData::SetPoint(c.affordable ? 500 : 499);
    GameData::UnlockPart(BodyPart::Heart);
    // With an age of 0 seconds no cells are added for elapsed time, so 2 stays below the limit and
    // 5 is exactly full.
    rig.StoreRecord(BodyPart::Heart, c.full ? 5 : 2, 0);
    menu->RefreshData();
    EXPECT_EQ(menu->cloverTip->IsActiveSelf(), c.expectClover);
    EXPECT_EQ(menu->cellTip->IsActiveSelf(), c.expectCell);
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuHintTest,
                         ::testing::Values(HintCase{"Both", true, true, false, true},
                                           HintCase{"AffordableOnly", true, false, true, false},
                                           HintCase{"FullOnly", false, true, false, true},
                                           HintCase{"Neither", false, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IslandScreensTest, TheIslandBadgeCountsTheCellsThatWait) {
    // The menu writes the count into a text on the cell tip object itself, so the test adds one
    // there.
    auto* badge = menu->cellTip->AddComponent<engine::ui::Text>();
    GameData::UnlockPart(BodyPart::Heart);
    GameData::UnlockPart(BodyPart::Stomach);
    struct Case {
        int heart;
        double heartSecondsAgo;
        int stomach;
        double stomachSecondsAgo;
        const char* shown;
    };
    // One cell every 3 minutes on top of the stored ones, at most 5 a part.
    const Case cases[] = {{5, 0, 5, 0, "10"}, {2, 0, 5, 0, "7"}, {2, 6 * 60, 0, 3 * 60, "5"}, {4, 3600, 0, 0, "5"}};
    // In the third case 360 seconds add 2 to the heart's 2 and 180 seconds give the stomach 1, so
    // 4 + 1 = 5. In the last one 3600 seconds would add 20 to the heart's 4, but the part stops at
    // 5.
    for (const Case& c : cases) {
        // No spawner runs in this test, so the count has to come from the stored records and the
        // clock alone.
        rig.StoreRecord(BodyPart::Heart, c.heart, c.heartSecondsAgo);
        rig.StoreRecord(BodyPart::Stomach, c.stomach, c.stomachSecondsAgo);
        menu->RefreshData();
        EXPECT_EQ(badge->text, c.shown) << c.heart << " + " << c.stomach;
    }
}

TEST_F(IslandScreensTest, ClaimedCellsWaitWhenThereIsNoCrowdToTakeThem) {
    BodyIsland::ClaimAmount = 4;
    // This world has no crowd, so the 4 claimed cells must stay in ClaimAmount and the start cells
    // at 1. Clearing the total before finding a crowd would lose them.
    menu->UpdateClaimedCells();
    EXPECT_EQ(BodyIsland::ClaimAmount, 4);
    EXPECT_EQ(GameData::StartCells(), 1);
}

}  // namespace
