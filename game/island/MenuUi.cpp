/*
 * Runs the menu screen: labels, progress bar, hints, setting captions and the two buttons that
 * depend on the island scene. Update keeps those buttons in step with the scene every frame, while
 * RefreshData redraws the whole screen from GameData, Settings and BiHelper when called.
 * UpdateClaimedCells moves cells claimed on the island into the crowd, with
 * BodyIsland::ClaimAmount as the shared hand-over counter.
 */
#include <fmt/format.h>

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/ProgressBar.h"
#include "game/crowd/Crowd.h"
#include "game/island/BodyIsland.h"
#include "game/island/IslandScreens.h"
#include "game/opponents/ResourcesHub.h"
#include "game/progress/GameData.h"
#include "game/progress/Settings.h"
#include "game/ui/RunningUi.h"

namespace Island {

engine::Ref<MenuUi> MenuUi::Instance;

void MenuUi::Awake() {
    Instance = this;
    Settings::Apply(GetWorld());
}

void MenuUi::Update() {
    RefreshIslandButton();
    RefreshStartButton();
}

void MenuUi::RefreshStartButton() {
    engine::ui::Button* button = startButton.Get();
    if (!button) return;
    const double now = GetWorld().GetTime().unscaledTime;
    // Each frame with the island scene in a state other than Absent pushes the arming time ahead,
    // so the button comes back kStartSettleSeconds after the last such frame. Unscaled time lets
    // the wait run on while game time is slowed or stopped.
    if (IslandUi::SceneStateOf(GetWorld()) != IslandSceneState::Absent) m_startArmsAt = now + kStartSettleSeconds;
    const bool offered = now >= m_startArmsAt;
    if (button->interactable != offered) button->interactable = offered;
}

float MenuUi::LevelGroupProgress(int level) {
    // Levels run in groups of five: level 1 gives 0, level 3 gives 0.5, level 5 gives 1, and level
    // 6 starts again at 0. Adding 5 before the second remainder keeps numbers below 1 in range, so
    // level 0 gives 4 and a full bar.
    const int inGroup = ((level - 1) % 5 + 5) % 5;
    return static_cast<float>(inGroup) * 0.25f;
}

void MenuUi::RefreshData() {
    if (auto* label = levelText.Get()) label->SetText("Level " + std::to_string(GameData::Level()));
    if (auto* label = balanceText.Get()) label->SetText(UI::RunningUi::FormatBalance(GameData::Point()));
    if (auto* bar = progressBar.Get()) bar->SetValue(LevelGroupProgress(GameData::Level()), false);

    // Without a BiHelper both flags are false, so both hints are hidden.
    const BiHelper* helper = BiHelper::Instance.Get();
    const bool ableToUnlock = helper && helper->IsAbleToUnlock();
    const bool memberFull = helper && helper->IsMemberFull();
    // At most one hint; the full spawners win.
    if (engine::GameObject* clover = cloverTip.Get()) clover->SetActive(ableToUnlock && !memberFull);
    if (engine::GameObject* cells = cellTip.Get()) {
        cells->SetActive(memberFull);
        // The badge counts the cells that wait on the island, not the spawners' capacity.
        if (auto* count = cells->GetComponent<engine::ui::Text>(); count && helper) {
            count->SetText(std::to_string(helper->CellsWaiting()));
        }
    }
    RefreshIslandButton();
    RefreshStartButton();
    RefreshSettings();
}

void MenuUi::ToggleSound() {
    Settings::SetSoundOn(GetWorld(), !Settings::SoundOn(GetWorld()));
    RefreshSettings();
}

void MenuUi::ToggleVibration() {
    Settings::SetVibrationOn(GetWorld(), !Settings::VibrationOn(GetWorld()));
    RefreshSettings();
}

void MenuUi::RefreshSettings() {
    if (auto* label = soundCaption.Get()) label->SetText(Settings::SoundOn(GetWorld()) ? "SOUND ON" : "SOUND OFF");
    if (auto* label = vibrationCaption.Get()) {
        label->SetText(Settings::VibrationOn(GetWorld()) ? "VIBRATION ON" : "VIBRATION OFF");
    }
}

void MenuUi::UpdateClaimedCells() {
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    if (BodyIsland::ClaimAmount != 0) {
        if (!crowd) {
            // Keep the cells for the next time the menu is shown rather than lose them.
            engine::Log::Warning("MenuUi: no crowd to hand {} claimed cell(s) to", BodyIsland::ClaimAmount);
            return;
        }
        // The counter is zeroed after the crowd has taken the cells, so a second call adds
        // nothing.
        const int amount = BodyIsland::ClaimAmount;
        crowd->IncreaseMember(amount);
        if (auto* indicator = crowd->lifeIndicator.Get()) indicator->SpawnTip(fmt::format("+ {0}", amount));
        // StartCells already holds them: the claim saved them with the spawn records.
        BodyIsland::ClaimAmount = 0;

        const ResourcesHub* hub = ResourcesHub::Instance.Get();
        const engine::GameObject* center = crowd->playerCenter.Get();
        if (hub && hub->claimCellVfx && center) {
            if (engine::GameObject* effect = GetWorld().Instantiate(hub->claimCellVfx)) {
                const engine::Vector3 c = center->transform().GetPosition();
                effect->transform().SetPosition({c.x, kClaimEffectHeight, c.z});
                if (!effect->IsActiveSelf()) effect->SetActive(true);
            }
        }
    }
    // Reached without a claim too, so the life display is refreshed either way.
    if (crowd) {
        if (auto* indicator = crowd->lifeIndicator.Get()) indicator->ShowLifeAmount();
    }
}

void MenuUi::RefreshIslandButton() {
    engine::ui::Button* button = islandButton.Get();
    if (!button) return;
    // There is no settle time here, unlike the start button: the island is offered from the first
    // check that finds the scene Absent.
    const bool offered = IslandUi::SceneStateOf(GetWorld()) == IslandSceneState::Absent;
    if (button->interactable != offered) button->interactable = offered;
}

}  // namespace Island
