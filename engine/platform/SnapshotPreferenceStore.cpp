/*
 * Holds preferences in memory and writes the whole map to a slot as one JSON document on each
 * Store. Open reads the slot and has Parse check the text: an empty slot gives an empty store,
 * damaged text is moved aside first, and a slot that cannot be read or cleared gives null. Lookups
 * are answered from the map alone.
 */
#include "engine/platform/SnapshotPreferenceStore.h"

#include <climits>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/platform/Log.h"

namespace engine {

namespace {

std::unique_ptr<SnapshotPreferenceStore> Refuse(const std::string& slot, std::string message,
                                                std::string* error) {
    // Logged first, because the message may be moved into the caller's string on the next line.
    Log::Error("Preference store {}: {}", slot, message);
    if (error != nullptr) *error = std::move(message);
    return nullptr;
}

}  // namespace

// Returns a description of the damage, or nothing on success. Every failure leaves the map empty,
// even when some entries had already been read, so Open can go on to use it as the fresh store.
std::optional<std::string> SnapshotPreferenceStore::Parse(std::string_view text, ValueMap& values) {
    values.clear();
    // With exceptions off, malformed text yields a discarded value, which the next line tests.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return "not JSON";
    if (!doc.is_object()) return "not a JSON object";
    const auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != kFormat) {
        return "not a preference store (no \"format\": \"cellstorm-prefs\")";
    }
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer() || version->get<long long>() != kVersion) {
        return fmt::format("unexpected version {}", version == doc.end() ? "(none)" : version->dump());
    }
    const auto stored = doc.find("values");
    if (stored == doc.end() || !stored->is_object()) return "no \"values\" object";
    for (const auto& [key, value] : stored->items()) {
        // Unsigned numbers are compared as unsigned: 18446744073709551615 converted to long long
        // would become -1 and pass as an int. 2147483648 is one above INT_MAX and is refused.
        if (value.is_number_integer()) {
            // Unsigned JSON numbers above INT_MAX and signed ones outside int both land here.
            if (value.is_number_unsigned()
                    ? value.get<unsigned long long>() > static_cast<unsigned long long>(INT_MAX)
                    : (value.get<long long>() < INT_MIN || value.get<long long>() > INT_MAX)) {
                values.clear();
                return fmt::format("value of '{}' is out of range", key);
            }
            values.insert_or_assign(key, static_cast<int>(value.get<long long>()));
        } else if (value.is_string()) {
            values.insert_or_assign(key, value.get<std::string>());
        } else {
            // Floats, booleans, nulls, arrays and objects end up here, so 3.0 is refused although
            // it is whole. One bad entry condemns the whole document.
            values.clear();
            return fmt::format("value of '{}' is neither an int nor a string", key);
        }
    }
    return std::nullopt;
}

std::string SnapshotPreferenceStore::Serialize(const ValueMap& values) {
    // The ordered variant keeps fields in insertion order, so the format and version come before
    // the values.
    nlohmann::ordered_json stored = nlohmann::ordered_json::object();
    for (const auto& [key, value] : values) {
        if (const int* number = std::get_if<int>(&value)) {
            stored[key] = *number;
        } else {
            stored[key] = std::get<std::string>(value);
        }
    }
    nlohmann::ordered_json doc;
    doc["format"] = kFormat;
    doc["version"] = kVersion;
    doc["values"] = std::move(stored);
    // Invalid UTF-8 in a string is replaced rather than thrown on; the store never refuses a write
    // for its text.
    return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::unique_ptr<SnapshotPreferenceStore> SnapshotPreferenceStore::Open(std::unique_ptr<PreferenceSlot> slot,
                                                                       std::string* error) {
    const std::string name = slot->Name();
    std::optional<std::string> text;
    std::string problem;
    // A failed read is kept apart from an empty slot; treating it as empty would let the first
    // write replace data that may still be intact.
    if (!slot->Read(text, problem)) return Refuse(name, fmt::format("cannot read it: {}", problem), error);
    ValueMap values;
    if (text) {
        if (std::optional<std::string> damage = Parse(*text, values)) {
            std::string aside;
            // The damaged text has to be out of the way before a store is handed out, since the
            // next Store writes to this same slot.
            if (!slot->SetAside(aside, problem)) {
                return Refuse(name, fmt::format("damaged ({}) and cannot be set aside: {}", *damage, problem),
                              error);
            }
            Log::Error("Preference store {} is damaged ({}); moved it to {} and started a fresh store", name,
                       *damage, aside);
        }
    }
    return std::unique_ptr<SnapshotPreferenceStore>(
        new SnapshotPreferenceStore(std::move(slot), std::move(values)));
}

SnapshotPreferenceStore::SnapshotPreferenceStore(std::unique_ptr<PreferenceSlot> slot, ValueMap values)
    : m_slot(std::move(slot)), m_values(std::move(values)) {}

const PreferenceValue* SnapshotPreferenceStore::Find(std::string_view key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

bool SnapshotPreferenceStore::Store(const std::string& key, const PreferenceValue& value) {
    // The change is made on a copy, so a failed slot write leaves the current map untouched. Each
    // call therefore copies and serializes all the entries.
    ValueMap next = m_values;
    next.insert_or_assign(key, value);
    std::string problem;
    if (!m_slot->Write(Serialize(next), problem)) {
        Log::Error("Preference store {}: could not write '{}': {}", m_slot->Name(), key, problem);
        return false;
    }
    // Replaces the whole map, so pointers obtained from Find before this, for whatever key, must
    // not be used any more.
    m_values = std::move(next);
    return true;
}

}  // namespace engine
