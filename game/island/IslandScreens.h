#pragma once
// The island screen and the menu screen, which connect the run and the body island.

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "game/EngineFwd.h"

namespace Island {

class IslandUi : public engine::Behaviour {
public:
    static engine::Ref<IslandUi> Instance;

    engine::Ref<engine::ui::Text> balanceText;
    engine::Ref<engine::ui::Text> cellAmount;
    engine::Ref<engine::ui::Button> claimButton;  ///< disabled while claimed cells are still leaving
    engine::Color islandColor{1, 1, 1, 1};
    engine::Color originColor{1, 1, 1, 1};

    void Awake() override;
    void FixedUpdate() override;

    void InitData();
    void UpdateBalance();
    void ClaimAll();
    void LoadScene();
    void UnloadScene();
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

    void Awake() override;
    void RefreshData();
    void UpdateClaimedCells();
};

}  // namespace Island
