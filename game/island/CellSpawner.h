#pragma once
// A body part's cell spawner: one cell every 3 minutes of wall-clock time, up to 5.

#include <string>

#include "engine/core/Component.h"
#include "game/EngineFwd.h"
#include "game/progress/BodyPart.h"
#include "game/progress/JsonHelper.h"

namespace Island {

class CellSpawner : public engine::Behaviour {
public:
    static constexpr double kPeriodSeconds = 180.0;
    static constexpr int kCapacity = 5;

    BodyPart bodyPart = BodyPart::Stomach;
    engine::Ref<engine::ui::Text> amountText;
    engine::Ref<engine::ui::ProgressBar> progressBar;
    engine::Ref<engine::ui::Text> tipText;
    SpawnRecord record;

    void Start() override;
    void FixedUpdate() override;

    void LoadRecord();
    void InitRecord();
    void SaveRecord();
    void ResetSpawner();
    void UpdateProgress(float progress, const std::string& tip);
};

}  // namespace Island
