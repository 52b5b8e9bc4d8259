/*
 * Drives the island screen: it loads and unloads the island scene through GameManager's routines
 * behind a dark popup, passes the claim on to BodyIsland, and shows the balance and the cell
 * count. SceneState works the state out on demand from the world's scene, m_loading and
 * m_loadCover, and LoadScene, UnloadScene and ClaimAll refuse to act in the wrong state.
 * FixedUpdate repeats RefreshControls, so the buttons follow a finished load or the last leaving
 * cell without being notified.
 */
#include <fmt/format.h>

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Popup.h"
#include "game/analytics/TrackingProxy.h"
#include "game/island/BodyIsland.h"
#include "game/island/IslandScreens.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"
#include "game/ui/PopupManager.h"
#include "game/ui/RunningUi.h"

namespace Island {

engine::Ref<IslandUi> IslandUi::Instance;

namespace {

/// The island of the loaded island scene, when it is live and shown.
BodyIsland* LiveIsland() {
    BodyIsland* island = BodyIsland::Instance.Get();
    if (!island || island->IsDestroyRequested() || !island->gameObject().IsActiveInHierarchy()) return nullptr;
    return island;
}

void SetAmbient(engine::World& world, const engine::Color& color) {
    world.GetSubsystem<engine::RenderSettings>().ambientLight = color;
}

/// Opens the dark popup without a completion action; the popup opened, or null.
engine::ui::Popup* CoverScreen() {
    UI::PopupManager* popups = UI::PopupManager::Instance.Get();
    if (!popups) return nullptr;
    engine::ui::Popup* before = popups->CurrentDarkPopup();
    popups->OpenDarkPopup(nullptr);
    engine::ui::Popup* after = popups->CurrentDarkPopup();
    // An unchanged pointer means that no new popup was opened. Null is returned then, so the
    // closing of an older popup is not mistaken for the end of this load.
    return after != before ? after : nullptr;
}

void SetOffered(engine::ui::Button* button, bool offered) {
    if (button && button->interactable != offered) button->interactable = offered;
}

}  // namespace

void IslandUi::Awake() { Instance = this; }

void IslandUi::FixedUpdate() {
    // Runs before the early return, because the buttons must also be updated while there is no
    // island.
    RefreshControls();
    BodyIsland* island = LiveIsland();
    if (!island) return;
    if (auto* label = cellAmount.Get()) {
        const std::string n = std::to_string(island->CellCount());
        if (label->GetText() != n) label->SetText(n);
    }
}

void IslandUi::InitData() {
    SetAmbient(GetWorld(), islandColor);
    UpdateBalance();
    Tracking::TrackingProxy::Track("Mini Enter",
                                   fmt::format("level : {0} count : {1}", GameData::Level(), GameData::Count()));
    RefreshControls();
}

void IslandUi::UpdateBalance() {
    if (auto* label = balanceText.Get()) label->SetText(UI::RunningUi::FormatBalance(GameData::Point()));
}

void IslandUi::ClaimAll() {
    BodyIsland* island = LiveIsland();
    // Offered only while the island is loaded and no earlier claim's cells are still leaving: those
    // are still counted as the container's children and would be claimed twice.
    if (!island || SceneState() != IslandSceneState::Loaded || island->IsClaiming()) return;
    island->ClaimCell();
    // Disables the claim button at once if cells are now leaving, rather than at the next physics
    // step.
    RefreshControls();
}

void IslandUi::LoadScene() {
    const IslandSceneState state = SceneState();
    if (state != IslandSceneState::Absent) {
        engine::Log::Warning("IslandUi: the island cannot be loaded now (it is not absent)");
        return;
    }
    GameManager* manager = GameManager::Instance.Get();
    if (!manager) {
        engine::Log::Warning("IslandUi: no GameManager to load the island");
        return;
    }
    m_loadCover = CoverScreen();
    // Until the scene exists, this flag alone separates Loading from Absent; without it a second
    // tap could start another load.
    m_loading = true;
    manager->StartCoroutine(manager->LoadSceneAsync());
    RefreshControls();
}

void IslandUi::UnloadScene() {
    if (SceneState() != IslandSceneState::Loaded) {
        engine::Log::Warning("IslandUi: the island cannot be unloaded now (it is not loaded)");
        return;
    }
    GameManager* manager = GameManager::Instance.Get();
    if (!manager) {
        engine::Log::Warning("IslandUi: no GameManager to unload the island");
        return;
    }
    // Comes after both checks, so a refused unload leaves the light and the screen as they were.
    SetAmbient(GetWorld(), originColor);
    CoverScreen();
    manager->StartCoroutine(manager->UnloadSceneAsync());
    RefreshControls();
}

IslandSceneState IslandUi::SceneState() const {
    const engine::Scene* scene = GetWorld().GetScene(GameManager::kIslandScene);
    // An existing scene decides the state by itself, whatever m_loading still says.
    if (scene) return scene->IsUnloading() ? IslandSceneState::Unloading : IslandSceneState::Loaded;
    if (!m_loading) return IslandSceneState::Absent;
    // The load routine lifts its dark popup when it is done, also when the load failed.
    const engine::ui::Popup* cover = m_loadCover.Get();
    // IsSet separates a popup that was opened and has since been destroyed, which ends the load,
    // from one that was never recorded, which says nothing about it.
    const bool coverGone = m_loadCover.IsSet() && (!cover || !cover->IsShowing());
    return coverGone ? IslandSceneState::Absent : IslandSceneState::Loading;
}

IslandSceneState IslandUi::SceneStateOf(engine::World& world) {
    if (IslandUi* screen = Instance.Get()) return screen->SceneState();
    // Without the screen there is no m_loading to consult, so a load in progress reads as Absent
    // until the scene is there.
    const engine::Scene* scene = world.GetScene(GameManager::kIslandScene);
    if (!scene) return IslandSceneState::Absent;
    return scene->IsUnloading() ? IslandSceneState::Unloading : IslandSceneState::Loaded;
}

void IslandUi::RefreshControls() {
    const IslandSceneState state = SceneState();
    // SceneState is const and cannot drop the flag itself, so it is cleared here once the scene
    // has arrived or the popup has closed.
    if (state != IslandSceneState::Loading) m_loading = false;
    const bool loaded = state == IslandSceneState::Loaded;
    BodyIsland* island = loaded ? LiveIsland() : nullptr;
    // Claiming needs a live island with no cells still leaving, while going back needs only the
    // loaded scene and stays possible during a claim.
    SetOffered(claimButton.Get(), island && !island->IsClaiming());
    SetOffered(backButton.Get(), loaded);
}

}  // namespace Island
