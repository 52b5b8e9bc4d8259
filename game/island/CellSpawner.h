#pragma once
// A body part's cell spawner: one cell every 3 minutes of wall-clock time, up to 5.

#include <cstdint>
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

    /// Loads (or creates) the record and puts one wandering cell on the island per held cell.
    void Start() override;
    /// Catches up the elapsed wall-clock time and refreshes the displays.
    void FixedUpdate() override;

    void LoadRecord();
    /// A fresh record in memory: no cells, time origin now.
    void InitRecord();
    /// Stores the record under the part's record key.
    void SaveRecord();
    void ResetSpawner();
    void UpdateProgress(float progress, const std::string& tip);

    /// "MAX", or the minutes still to wait for the next cell followed by "min": 3 from the start of
    /// a period, 2 from its second minute, 1 during its last minute. elapsedMicros: time since the
    /// period's origin (negative when the clock was set back).
    static std::string TipFor(int amount, int64_t elapsedMicros);
};

}  // namespace Island
