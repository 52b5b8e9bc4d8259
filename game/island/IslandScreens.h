#pragma once
// The island screen and the menu screen, which connect the run and the body island.


#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "game/EngineFwd.h"

namespace Island {

/// Where the island scene "MIni" stands, as the screens see it.
enum class IslandSceneState { Absent, Loading, Loaded, Unloading };

class IslandUi : public engine::Behaviour {
public:
    static engine::Ref<IslandUi> Instance;

    engine::Ref<engine::ui::Text> balanceText;
    engine::Ref<engine::ui::Text> cellAmount;
    engine::Ref<engine::ui::Button> claimButton;  ///< disabled while claimed cells are still leaving
    engine::Ref<engine::ui::Button> backButton;   ///< offered only while the island is loaded
    engine::Color islandColor{1, 1, 1, 1};
    engine::Color originColor{1, 1, 1, 1};

    void Awake() override;
    void FixedUpdate() override;

    void InitData();
    void UpdateBalance();
    void ClaimAll();
    /// Opens the dark popup and loads the island; only while it is absent.
    void LoadScene();
    /// Restores the run's ambient light, opens the dark popup and unloads the island; only while
    /// it is loaded.
    void UnloadScene();

    /// The island scene's state. Loading lasts from LoadScene until the scene is there or the load
    /// routine has given up (it lifts the dark popup either way).
    IslandSceneState SceneState() const;
    /// The state seen from anywhere: the island screen's view when it exists, else the world's.
    static IslandSceneState SceneStateOf(engine::World& world);
    /// Offers claim and back only when they can do their work.
    void RefreshControls();

private:
    bool m_loading = false;
    /// The dark popup opened for the load in progress (its closing ends the load).
    engine::Ref<engine::ui::Popup> m_loadCover;
};

class MenuUi : public engine::Behaviour {
public:
    static engine::Ref<MenuUi> Instance;

    engine::Ref<engine::ui::Text> levelText;
    engine::Ref<engine::ui::Text> balanceText;
    engine::Ref<engine::ui::ProgressBar> progressBar;
    engine::Ref<engine::GameObject> cloverTip;
    engine::Ref<engine::GameObject> cellTip;
    engine::Ref<engine::ui::Button> islandButton;  ///< offered only while the island is absent
    /// The start control; armed only once the island is gone and the screen has settled.
    engine::Ref<engine::ui::Button> startButton;
    engine::Ref<engine::ui::Text> soundCaption;      ///< "SOUND ON" / "SOUND OFF"
    engine::Ref<engine::ui::Text> vibrationCaption;  ///< "VIBRATION ON" / "VIBRATION OFF"

    /// Real seconds after the island is gone before the start control answers: a quick tap that
    /// follows BACK belongs to leaving the island, not to starting a level.
    static constexpr double kStartSettleSeconds = 0.5;

    /// Height at which the claim-cell effect appears over the crowd centre.
    static constexpr float kClaimEffectHeight = 1.88f;

    void Awake() override;
    /// Keeps the island control in step with the island scene while the menu is shown.
    void Update() override;
    void RefreshData();
    void UpdateClaimedCells();
    void RefreshIslandButton();
    void RefreshStartButton();
    /// The settings controls: each tap turns the setting over and stores it.
    void ToggleSound();
    void ToggleVibration();
    void RefreshSettings();

    /// Position within the current group of five levels: 0, 0.25, 0.5, 0.75, 1, then 0 again.
    static float LevelGroupProgress(int level);

private:
    double m_startArmsAt = 0;  ///< unscaled time from which the start control is offered
};

}  // namespace Island
