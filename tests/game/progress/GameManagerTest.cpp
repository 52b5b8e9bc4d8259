/*
 * Checks how the manager loads and unloads the island scene next to the running one, and how the
 * dark overlay is lifted when an operation ends. The scene comes from a small in-memory provider
 * and the overlay from a registered prefab. Loading spans several frames, so the tests tick the
 * world until the scene appears or disappears and then look at the overlay. The routine itself can
 * also be requested without being started.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/core/World.h"
#include "engine/ui/Popup.h"
#include "game/progress/GameManager.h"
#include "game/ui/PopupManager.h"

namespace {

/// Serves one island scene with a single root object.
class IslandProvider final : public engine::SceneProvider {
public:
    std::shared_ptr<const engine::PrefabSource> LoadScene(const std::string& name,
                                                          std::string& error) const override {
        // Any other scene name fails with a message and a null source, so a wrong name in the
        // manager would make the tests fail instead of loading something.
        if (name != "MIni") {
            error = "no scene " + name;
            return nullptr;
        }
        return engine::Prefab::FromFunction(
                   "MIni",
                   [](engine::World& w, engine::Scene& s, engine::Transform* parent) {
                       return w.CreateGameObject("Body Island", parent, &s);
                   })
            .Source();
    }
};

class GameManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The provider and the overlay prefab are in place before the manager exists, so every
        // request a test makes can be served.
        world.SetSceneProvider(std::make_shared<IslandProvider>());
        world.GetSubsystem<engine::ui::PopupService>().Register(
            "Dark", engine::Prefab::FromFunction(
                        "Dark", [](engine::World& w, engine::Scene& s, engine::Transform* parent) {
                            return w.CreateGameObject("Dark", parent, &s);
                        }));
        popups = world.CreateGameObject("Popup Manager")->AddComponent<UI::PopupManager>();
        manager = world.CreateGameObject("Game Manager")->AddComponent<GameManager>();
    }
    bool DarkShowing() {
        engine::ui::Popup* dark = popups->CurrentDarkPopup();
        // An overlay that is closing counts as lifted, because the tests check when the close is
        // requested and not when its animation has finished.
        return dark && dark->GetState() != engine::ui::PopupState::Closing &&
               dark->GetState() != engine::ui::PopupState::Hidden;
    }
    /// Ticks until the island scene is loaded (true) or absent (false); returns the frames. The
    /// scene is parsed on a worker thread, so frames take a little real time here.
    int TickUntilIsland(bool loaded) {
        // Gives up after 500 frames, which is 10 simulated seconds, and returns -1. Callers
        // therefore check for a result above 0, and a scene that never arrives fails the test
        // instead of hanging it.
        for (int frame = 1; frame <= 500; ++frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            world.Tick(0.02f);
            if ((world.GetScene("MIni") != nullptr) == loaded) return frame;
        }
        return -1;
    }

    engine::World world;
    UI::PopupManager* popups = nullptr;
    GameManager* manager = nullptr;
};

TEST_F(GameManagerTest, LoadsTheIslandBesideTheRunAndLiftsTheDarkOverlayOnceItIsIn) {
    EXPECT_EQ(GameManager::Instance.Get(), manager);
    // An object of the running scene, used below to show that loading the island replaces nothing.
    world.CreateGameObject("Run Root");
    popups->OpenDarkPopup({});
    manager->LoadBodyIsland();
    EXPECT_TRUE(DarkShowing()) << "loading takes frames";
    ASSERT_GT(TickUntilIsland(true), 0);
    world.Tick(0.02f);  // the routine sees the finished load in its next pass
    EXPECT_FALSE(DarkShowing());
    EXPECT_NE(world.Find("Run Root"), nullptr) << "additive: the run scene stays";
    EXPECT_NE(world.Find("Body Island"), nullptr);

    // The first overlay has been closed, so unloading needs a fresh one to lift.
    popups->OpenDarkPopup({});
    manager->UnloadBodyIsland();
    ASSERT_GT(TickUntilIsland(false), 0);
    world.Tick(0.02f);
    EXPECT_FALSE(DarkShowing());
    EXPECT_EQ(world.Find("Body Island"), nullptr);
}

TEST_F(GameManagerTest, AnOperationDoneAtTheFirstCheckLiftsTheOverlayInTheSameFrame) {
    popups->OpenDarkPopup({});
    manager->UnloadBodyIsland();  // nothing to unload: done at once
    // No tick comes between the request and this check, so the routine must run up to its first
    // completion check inside the call and close the overlay there.
    EXPECT_FALSE(DarkShowing());
    manager->LoadBodyIsland();  // no dark overlay open: nothing to close, nothing fails
    EXPECT_GT(TickUntilIsland(true), 0);
}

TEST_F(GameManagerTest, RoutinesWaitToBeStarted) {
    // The call only creates the routine. Two ticks pass with no scene, and loading begins once the
    // routine is handed to StartCoroutine, which takes it over by move.
    engine::Routine load = manager->LoadSceneAsync();
    world.Tick(0.02f);
    world.Tick(0.02f);
    EXPECT_EQ(world.GetScene("MIni"), nullptr) << "asking for the routine does not start the load";
    manager->StartCoroutine(std::move(load));
    EXPECT_GT(TickUntilIsland(true), 0);
}

}  // namespace
