#pragma once
/// The PreferenceStore kept on disk in an SQLite file (`prefs.sqlite` in the data directory).
///
/// The whole table is read into memory when the store opens. Each Set outside a batch, and each
/// batch, is one transaction in write-ahead-log mode: once it returns, the values survive the game
/// being killed at any moment; after a power cut the file is intact, though the last moments of
/// play may be missing. Committing costs no disk sync on the calling thread; the log is folded
/// back into the file by a background thread.
///
/// Damage is reported and contained, never silently overwritten:
/// - a file that is not a usable store (not an SQLite database, failing its integrity check, or
///   holding some other schema) is renamed to `<name>.damaged-<n>` and replaced by a fresh store;
/// - a single row that cannot be read (a value of the wrong kind, an int out of range) is moved
///   to the table `set_aside` with the reason, and the rest of the progress is kept;
/// - a zero-length file is reported before it is started afresh;
/// - a file the game may not write is opened read-only: reported once, values readable, writes
///   refused.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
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
    /// How a store is opened: ReadOnly never creates, changes or moves the file.
    enum class Mode { ReadWrite, ReadOnly };
    /// Rows waiting in the write-ahead log before the background thread folds them in.
    static constexpr int kCheckpointPages = 256;

    static std::unique_ptr<SqlitePreferenceStore> Open(
        const std::filesystem::path& file, std::string* error = nullptr,
        std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout, Mode mode = Mode::ReadWrite);

    ~SqlitePreferenceStore() override;
    SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
    SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

    /// The file this store reads and writes.
    const std::filesystem::path& Path() const { return m_path; }
    /// True when writes are refused (the file is read-only, or the store was opened ReadOnly).
    bool IsReadOnly() const { return m_readOnly; }

protected:
    const PreferenceValue* Find(std::string_view key) const override;
    /// Writes through to the file first; the in-memory value changes only once that succeeded.
    bool Store(const std::string& key, const PreferenceValue& value) override;
    bool BeginTransaction() override;
    bool CommitTransaction() override;

private:
    using ValueMap = std::map<std::string, PreferenceValue, std::less<>>;
    class Checkpointer;
    SqlitePreferenceStore(std::filesystem::path path, sqlite3* db, sqlite3_stmt* upsert, ValueMap values,
                          bool readOnly);
    void RollBack();

    std::filesystem::path m_path;
    sqlite3* m_db = nullptr;           // owned
    sqlite3_stmt* m_upsert = nullptr;  // owned, prepared once; null when read-only
    ValueMap m_values;
    bool m_readOnly = false;
    // A batch: its transaction opens with its first write; what it changed can be put back.
    bool m_inBatch = false;
    bool m_transactionOpen = false;
    bool m_batchFailed = false;
    std::map<std::string, std::optional<PreferenceValue>, std::less<>> m_undo;
    std::unique_ptr<Checkpointer> m_checkpointer;
};

}  // namespace engine
