#pragma once
/// The PreferenceStore kept on disk in an SQLite file (`prefs.sqlite` in the data directory).
///
/// The whole table is read into memory when the store opens; each Set writes through to the
/// file and has reached the disk when it returns. A file that is not a usable store (not an
/// SQLite database, failing its integrity check, or holding some other schema) is reported,
/// renamed to `<name>.damaged-<n>` and replaced by a fresh store; it is never overwritten.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/platform/PreferenceStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqlitePreferenceStore final : public PreferenceStore {
public:
    /// File name the game uses inside its data directory.
    static constexpr std::string_view kDefaultFileName = "prefs.sqlite";
    /// How long a read or write waits for another process's lock on the file before failing.
    static constexpr std::chrono::milliseconds kDefaultBusyTimeout{1000};

    /// Opens (or creates, with any missing parent directories) the store in `file`. Returns null
    /// and, if `error` is given, a description in it when no store could be had: the directory
    /// or file cannot be created or opened, the file is locked by another process for longer
    /// than `busyTimeout`, or a damaged file cannot be moved aside.
    static std::unique_ptr<SqlitePreferenceStore> Open(
        const std::filesystem::path& file, std::string* error = nullptr,
        std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout);

    ~SqlitePreferenceStore() override;
    SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
    SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

    /// The file this store reads and writes.
    const std::filesystem::path& Path() const { return m_path; }

protected:
    const PreferenceValue* Find(std::string_view key) const override;
    /// Writes through to the file first; the in-memory value changes only once that succeeded.
    bool Store(const std::string& key, const PreferenceValue& value) override;

private:
    using ValueMap = std::map<std::string, PreferenceValue, std::less<>>;
    SqlitePreferenceStore(std::filesystem::path path, sqlite3* db, sqlite3_stmt* upsert, ValueMap values);

    std::filesystem::path m_path;
    sqlite3* m_db = nullptr;           // owned
    sqlite3_stmt* m_upsert = nullptr;  // owned, prepared once
    ValueMap m_values;
};

}  // namespace engine
