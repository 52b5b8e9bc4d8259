/*
 * Translates unlocked parts and spawn records to and from JSON text. Reading is all or nothing:
 * malformed text, a missing member, a wrong type or an unknown part number gives nullopt and never
 * a partial result. The caller decides what to do then; GameData keeps its current list.
 */
#include "game/progress/JsonHelper.h"

#include <nlohmann/json.hpp>

namespace Misc {

std::string JsonHelper::ToJson(const std::vector<BodyPart>& items, bool prettyPrint) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (BodyPart part : items) array.push_back(static_cast<int>(part));
    nlohmann::ordered_json wrapper = nlohmann::ordered_json::object();
    wrapper["Items"] = std::move(array);
    return prettyPrint ? wrapper.dump(4) : wrapper.dump();
}

std::optional<std::vector<BodyPart>> JsonHelper::FromJson(const std::string& text) {
    // With exceptions off, bad text yields a discarded value, which the next line turns into
    // nullopt.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto items = json.find("Items");
    if (items == json.end() || !items->is_array()) return std::nullopt;
    std::vector<BodyPart> out;
    out.reserve(items->size());
    for (const auto& item : *items) {
        // One bad item rejects the whole list: {"Items":[1,9]} gives nullopt, not just Heart,
        // because 9 is no body part.
        if (!item.is_number_integer()) return std::nullopt;
        std::optional<BodyPart> part = BodyPartFromNumber(item.get<int>());
        if (!part) return std::nullopt;
        out.push_back(*part);
    }
    return out;
}

}  // namespace Misc

namespace Island {

std::string SpawnRecord::ToJson() const {
    // The ordered type keeps members in the order they are added, where the plain json type would
    // sort them by name.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["bodyPart"] = static_cast<int>(bodyPart);
    json["spawnTime"] = spawnTime.Format();
    json["amount"] = amount;
    return json.dump();
}

std::optional<SpawnRecord> SpawnRecord::FromJson(const std::string& text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto part = json.find("bodyPart");
    auto time = json.find("spawnTime");
    auto amount = json.find("amount");
    // A record missing a member is treated as unreadable rather than filled with defaults: a
    // spawn time of year 1 would hand out a full spawner.
    if (part == json.end() || time == json.end() || amount == json.end()) return std::nullopt;
    // The types are checked before any value is taken, because the library's getters throw on a
    // wrong type.
    if (!part->is_number_integer() || !time->is_string() || !amount->is_number_integer()) return std::nullopt;
    SpawnRecord record;
    std::optional<BodyPart> bodyPart = BodyPartFromNumber(part->get<int>());
    std::optional<engine::DateTime> spawnTime = engine::DateTime::Parse(time->get_ref<const std::string&>());
    // A right type is not enough: the part number must be known and the time must parse.
    if (!bodyPart || !spawnTime) return std::nullopt;
    record.bodyPart = *bodyPart;
    record.spawnTime = *spawnTime;
    record.amount = amount->get<int>();
    return record;
}

// Heart gives "HeartRecord". The key is built from ToString, so changing a part's name there would
// orphan its stored record.
std::string SpawnRecord::KeyFor(BodyPart part) {
    return std::string(ToString(part)) + "Record";
}

}  // namespace Island
