#pragma once
/// A PreferenceStore kept as one JSON text in a slot: the browser's local storage on the web
/// (WebPreferenceSlot), a string in tests. The text is an object of every key, ints as JSON
/// numbers and strings as JSON strings, under a format tag and version:
///
///     {"format":"cellstorm-prefs","version":1,"values":{"Level":3,"UnlockedBodyParts":"{...}"}}
///
/// The whole text is read when the store opens; each Set writes the whole text back and has reached
/// the slot when it returns. A text that is not a usable store (not JSON, another format or
/// version, a value that is neither an int nor a string) is reported, kept under a name of its
/// own beside the slot (the slot's `.damaged-<n>`) and replaced by a fresh store; it is never
/// overwritten. The same keys, values and damaged-data rules as SqlitePreferenceStore.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/PreferenceStore.h"

namespace engine {

/// Where a snapshot store's text lives.
class PreferenceSlot {
public:
    virtual ~PreferenceSlot() = default;
    /// Names the slot in reports.
    virtual std::string Name() const = 0;
    /// The text in the slot (nullopt when it is empty). False with error set when it cannot be read.
    virtual bool Read(std::optional<std::string>& text, std::string& error) = 0;
    /// Replaces the text. False with error set when it could not be stored (the old text stays).
    virtual bool Write(const std::string& text, std::string& error) = 0;
    /// Moves the slot's text to the first free name `<Name()>.damaged-<n>`, leaving the slot empty,
    /// and sets `aside` to that name. False with error set when it could not (the slot is unchanged).
    virtual bool SetAside(std::string& aside, std::string& error) = 0;
};

class SnapshotPreferenceStore final : public PreferenceStore {
public:
    static constexpr std::string_view kFormat = "cellstorm-prefs";
    static constexpr int kVersion = 1;

    /// Opens the store in `slot`, setting a damaged text aside first. Null, with a description in
    /// `error` if given, when the slot cannot be read or a damaged text cannot be set aside.
    static std::unique_ptr<SnapshotPreferenceStore> Open(std::unique_ptr<PreferenceSlot> slot,
                                                         std::string* error = nullptr);

    /// Why `text` is not a usable store, or nullopt when it is (then `values` holds what it stores).
    static std::optional<std::string> Parse(std::string_view text,
                                            std::map<std::string, PreferenceValue, std::less<>>& values);
    /// The text that stores `values`.
    static std::string Serialize(const std::map<std::string, PreferenceValue, std::less<>>& values);

    PreferenceSlot& Slot() { return *m_slot; }

protected:
    const PreferenceValue* Find(std::string_view key) const override;
    /// Writes the whole text with the new value first; memory changes only once that succeeded.
    bool Store(const std::string& key, const PreferenceValue& value) override;

private:
    using ValueMap = std::map<std::string, PreferenceValue, std::less<>>;
    SnapshotPreferenceStore(std::unique_ptr<PreferenceSlot> slot, ValueMap values);

    std::unique_ptr<PreferenceSlot> m_slot;
    ValueMap m_values;
};

}  // namespace engine
