/*
 * Answers questions about the island's body parts: whether one can be unlocked, whether the
 * spawners are full, and how many cells are waiting. The queries store nothing; growth is worked
 * out at each call from the saved spawn record and the current clock, so no timer has to run in
 * between.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/PreferenceStore.h"
#include "game/island/BodyIsland.h"
#include "game/island/CellSpawner.h"
#include "game/progress/GameData.h"
#include "game/progress/JsonHelper.h"

namespace Island {

engine::Ref<BiHelper> BiHelper::Instance;

void BiHelper::Awake() { Instance = this; }

bool BiHelper::IsAbleToUnlock() const {
    for (const auto& [part, config] : Configs) {
        if (GameData::IsUnlocked(part)) continue;
        // Both thresholds are inclusive and must be met by the same part; one such part is enough.
        if (config.unlockPoint <= GameData::Point() && config.unlockLevel <= GameData::Level()) return true;
    }
    return false;
}

bool BiHelper::IsMemberFull() const {
    engine::World& world = GetWorld();
    const engine::PreferenceStore& store = world.GetStore();
    const engine::DateTime now = world.GetClock().Now();
    bool anyRecord = false;
    for (BodyPart part : GameData::UnlockedBodyParts()) {
        const std::string text = store.GetString(SpawnRecord::KeyFor(part), "");
        if (text.empty()) continue;
        std::optional<SpawnRecord> record = SpawnRecord::FromJson(text);
        if (!record) {
            // An unreadable record is treated as absent, as the spawner itself does.
            engine::Log::Warning("BiHelper: the record of {} cannot be read ({})", ToString(part), text);
            continue;
        }
        anyRecord = true;
        const double minutes = (now - record->spawnTime) / 60.0;
        // Fractions count here: a stored 4 plus 0.9 of a cell grown is still not full, and one
        // such part settles the answer.
        if (static_cast<double>(record->amount) + minutes / kMinutesPerCell < 5.0) return false;
    }
    // Without a single readable record the answer is false, not full.
    return anyRecord;
}

int BiHelper::CellsWaiting() const {
    engine::World& world = GetWorld();
    const engine::PreferenceStore& store = world.GetStore();
    const engine::DateTime now = world.GetClock().Now();
    int total = 0;
    for (BodyPart part : GameData::UnlockedBodyParts()) {
        std::optional<SpawnRecord> record = SpawnRecord::FromJson(store.GetString(SpawnRecord::KeyFor(part), ""));
        if (!record) continue;
        // A clock set back behind the spawn time counts as no growth, so the stored amount is not
        // reduced.
        const double seconds = std::max(0.0, now - record->spawnTime);
        const long long grown = static_cast<long long>(seconds / CellSpawner::kPeriodSeconds);
        // Just whole periods count, and the cap applies per part: a stored 2 after 2.7 periods
        // makes 4, before clamping to kCapacity.
        total += static_cast<int>(std::clamp<long long>(std::max(record->amount, 0) + grown, 0, CellSpawner::kCapacity));
    }
    return total;
}

}  // namespace Island
