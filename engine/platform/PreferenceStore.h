#pragma once
/// Small persistent key-value settings and progress (coins, current level, sound on/off).
/// Each key holds either an int or a string; writing the other kind replaces the value.
///
/// Reads never touch the disk. The public calls are fixed here; a backend only supplies the
/// lookup and the write, and the write listener hears every write the backend accepted.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

/// What a key holds.
using PreferenceValue = std::variant<int, std::string>;
/// Called after each successful write with the key and the value now stored.
using PreferenceWriteListener = std::function<void(const std::string& key, const PreferenceValue& value)>;

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    /// The int stored under `key`; nothing if the key is missing or holds a string.
    std::optional<int> GetInt(std::string_view key) const;
    /// The string stored under `key`; nothing if the key is missing or holds an int.
    std::optional<std::string> GetString(std::string_view key) const;
    /// The int under `key`, or `defaultValue` if there is none.
    int GetInt(std::string_view key, int defaultValue) const;
    /// The string under `key`, or `defaultValue` if there is none.
    std::string GetString(std::string_view key, std::string_view defaultValue) const;
    /// True if `key` holds a value of either kind.
    bool HasKey(std::string_view key) const;

    /// Stores an int under `key`. Returns false (and leaves the old value in place, as on disk)
    /// when the backend could not write it.
    bool SetInt(std::string_view key, int value);
    /// Stores a string under `key`; same failure rule as SetInt.
    bool SetString(std::string_view key, std::string_view value);

    /// Replaces the write listener (an empty function removes it).
    void SetWriteListener(PreferenceWriteListener listener) { m_writeListener = std::move(listener); }

protected:
    /// The value under `key`, or null. The pointer is valid until the next write.
    virtual const PreferenceValue* Find(std::string_view key) const = 0;
    /// Stores `value` under `key`; false if nothing changed because the write failed.
    virtual bool Store(const std::string& key, const PreferenceValue& value) = 0;

private:
    bool Write(std::string_view key, PreferenceValue value);
    PreferenceWriteListener m_writeListener;
};

}  // namespace engine
