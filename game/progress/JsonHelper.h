#pragma once
// The stored JSON layouts: the wrapped list of unlocked parts and the spawn record.

#include <optional>
#include <string>
#include <vector>

#include "engine/platform/DateTime.h"
#include "game/progress/BodyPart.h"

namespace Misc {

struct JsonHelper {
    /// {"Items":[1,0]} for Heart, Stomach; compact, no spaces.
    static std::string ToJson(const std::vector<BodyPart>& items, bool prettyPrint = false);
    /// The Items of a wrapper object; nullopt when the text cannot be parsed.
    static std::optional<std::vector<BodyPart>> FromJson(const std::string& text);
};

}  // namespace Misc

namespace Island {

/// A cell spawner's stored state.
struct SpawnRecord {
    BodyPart bodyPart = BodyPart::Stomach;
    engine::DateTime spawnTime;  ///< origin of the current 3-minute period, local wall clock
    int amount = 0;              ///< cells held, 0 to 5

    /// {"bodyPart":1,"spawnTime":"12/18/2024 21:05:07","amount":3}
    std::string ToJson() const;
    /// nullopt when the text cannot be parsed.
    static std::optional<SpawnRecord> FromJson(const std::string& text);
    /// The key a part's record is stored under: the part's name followed by "Record".
    static std::string KeyFor(BodyPart part);
};

}  // namespace Island
