/*
 * Keeps preferences in a SQLite table with a full copy in memory. Opening checks the file, reads
 * its rows into a map and hands the connection to the store; damaged files and unreadable rows are
 * moved aside on the way, unless the file is read-only. Find answers from the map alone, while
 * Store writes the row first and changes the map only once SQLite accepted it. A batch opens its
 * transaction at the first write and records the old values, so a failure can restore both sides.
 * Commits wake a second thread with its own connection, which must be gone before the store's
 * connection closes.
 */
#include "engine/platform/SqlitePreferenceStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/platform/Log.h"

namespace engine {

namespace {

// Write-ahead log with synchronous=NORMAL: a commit appends to the log and returns without a disk
// sync, and is then safe from the game being killed (the log is in the kernel's hands); a power cut
// can lose the latest commits but never leaves a torn file. Automatic checkpoints are off on the
// game's connection, because one would sync inside a frame; the Checkpointer thread runs them.
constexpr const char* kSetupSql =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0;";

// Must equal the user_version that kCreateSql sets. TryOpen treats a file with tables and another
// version as damaged, so raising only one of the two would make the store reject files it had just
// created.
constexpr int kSchemaVersion = 1;
// IF NOT EXISTS: a second process that created the table first is not an error.
constexpr const char* kCreateSql =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS prefs ("
    "  key TEXT PRIMARY KEY NOT NULL,"
    "  kind INTEGER NOT NULL CHECK (kind IN (0, 1)),"
    "  int_value INTEGER,"
    "  text_value TEXT"
    ") WITHOUT ROWID;"
    "PRAGMA user_version=1;"
    "COMMIT;";
// Rows that could not be read are kept here with the reason, out of the game's way.
constexpr const char* kSetAsideTable = "set_aside";
// The value columns have no type and no check, so a value goes in exactly as it was found. The key
// is not unique here, so the same key can be set aside more than once.
constexpr const char* kCreateSetAsideSql =
    "CREATE TABLE IF NOT EXISTS set_aside (key TEXT, kind, int_value, text_value, reason TEXT, "
    "set_aside_at TEXT DEFAULT CURRENT_TIMESTAMP)";
// The copy happens inside SQL, so the odd value never has to fit a C++ type. It has to run before
// kDeleteRowSql for the same key, or there is no row left to copy.
constexpr const char* kMoveRowSql =
    "INSERT INTO set_aside (key, kind, int_value, text_value, reason) "
    "SELECT key, kind, int_value, text_value, ?2 FROM prefs WHERE key = ?1";
constexpr const char* kDeleteRowSql = "DELETE FROM prefs WHERE key = ?1";
// Both value columns are overwritten on a conflict, so a key that changes from int to string keeps
// no leftover int. Store binds the four parameters in this order.
constexpr const char* kUpsertSql =
    "INSERT INTO prefs (key, kind, int_value, text_value) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, int_value = excluded.int_value, "
    "text_value = excluded.text_value";

// Values of the kind column.
constexpr int kKindInt = 0;
// These numbers are stored in files and repeated in the CHECK of kCreateSql; renumbering them
// would make existing rows mismatch their kind.
constexpr int kKindString = 1;

struct ExpectedColumn {
    std::string_view name;
    std::string_view type;
    int primaryKey;
};
// ReadSchema compares by position, so the order here must follow the column order in kCreateSql.
// The last field is the column's place in the primary key, counted from 1, with 0 for columns
// outside it.
constexpr std::array<ExpectedColumn, 4> kColumns = {{
    {"key", "TEXT", 1},
    {"kind", "INTEGER", 0},
    {"int_value", "INTEGER", 0},
    {"text_value", "TEXT", 0},
}};

// Files SQLite may keep next to the database; they belong to it and move with it.
constexpr std::array<std::string_view, 3> kSidecarSuffixes = {"-journal", "-wal", "-shm"};

// Damaged means the contents are unusable and Open may move the file aside and start again. Failed
// covers the other errors, such as a busy file, where the file stays where it is and Open gives
// up.
enum class OpenStatus { Ok, Damaged, Failed };

struct UnreadableRow {
    std::string key;
    std::string reason;
};

// Carries the result of one TryOpen. The two SQLite pointers are plain and have no destructor
// behind them: the holder must either pass them to a store or call Close, even when the attempt
// failed.
struct OpenAttempt {
    OpenStatus status = OpenStatus::Failed;
    std::string message;
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    // Can be true although writing was asked for, when the file permissions or SQLite itself allow
    // only reading.
    bool readOnly = false;
    std::map<std::string, PreferenceValue, std::less<>> values;
    std::vector<UnreadableRow> unreadable;
};

// Finalizes its statement on every way out of a scope, which the early returns below rely on.
// Copying is disabled because two owners would finalize the same statement twice. After a failed
// prepare the pointer is null, and finalizing null does nothing.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    int PrepareResult() const { return m_rc; }
    sqlite3_stmt* Get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// The view points into SQLite's memory and ends with the next step, reset or finalize, so callers
// copy or compare it at once. The text is fetched before the byte count because fetching may
// convert the value, and the count must describe the converted text. NULL gives an empty view.
std::string_view ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (text == nullptr) return {};
    return {text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))};
}

// Result codes that say the file's contents are not a usable database, as opposed to the file
// being busy, unreachable or the disk failing, which moving it aside would not fix.
bool MeansDamaged(int rc) {
    // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
    // 0xff is 11, SQLITE_CORRUPT. Without the mask such a code would count as an ordinary failure.
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

OpenAttempt Fail(OpenAttempt& attempt, int rc, std::string what) {
    attempt.status = MeansDamaged(rc) ? OpenStatus::Damaged : OpenStatus::Failed;
    attempt.message = std::move(what);
    // The message belongs to the connection, so it is copied here, before the caller closes it.
    if (attempt.db != nullptr) attempt.message += fmt::format(": {}", sqlite3_errmsg(attempt.db));
    return std::move(attempt);
}

// For faults found by the store's own checks, where SQLite reported no error and there is no code
// to classify.
OpenAttempt Damaged(OpenAttempt& attempt, std::string what) {
    attempt.status = OpenStatus::Damaged;
    attempt.message = std::move(what);
    return std::move(attempt);
}

// Reads "ok", or the first few problems PRAGMA integrity_check lists, on one line.
int CheckIntegrity(sqlite3* db, std::string& problem) {
    Statement check(db, "PRAGMA integrity_check(3)");
    if (check.PrepareResult() != SQLITE_OK) return check.PrepareResult();
    int rc;
    while ((rc = sqlite3_step(check.Get())) == SQLITE_ROW) {
        if (!problem.empty()) problem += "; ";
        problem += ColumnText(check.Get(), 0);
    }
    if (rc != SQLITE_DONE) return rc;
    // A sound file yields one row, "ok", so no row at all is treated as corruption and not as
    // success.
    if (problem.empty()) return SQLITE_CORRUPT;
    for (char& c : problem) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return SQLITE_OK;
}

// A query without a row returns SQLITE_DONE, which is not SQLITE_OK, so the caller sees a failure
// and `out` keeps its old value.
int ReadInt(sqlite3* db, const char* sql, int& out) {
    Statement query(db, sql);
    if (query.PrepareResult() != SQLITE_OK) return query.PrepareResult();
    const int rc = sqlite3_step(query.Get());
    if (rc != SQLITE_ROW) return rc;
    out = sqlite3_column_int(query.Get(), 0);
    return SQLITE_OK;
}

// Names of every table in the file, and whether `prefs` has exactly the expected columns.
int ReadSchema(sqlite3* db, std::vector<std::string>& tables, bool& columnsMatch) {
    {
        Statement query(db, "SELECT name FROM sqlite_schema WHERE type = 'table'");
        if (query.PrepareResult() != SQLITE_OK) return query.PrepareResult();
        int rc;
        while ((rc = sqlite3_step(query.Get())) == SQLITE_ROW)
            tables.emplace_back(ColumnText(query.Get(), 0));
        if (rc != SQLITE_DONE) return rc;
    }
    Statement columns(db, "SELECT name, type, pk FROM pragma_table_info('prefs')");
    if (columns.PrepareResult() != SQLITE_OK) return columns.PrepareResult();
    size_t count = 0;
    columnsMatch = true;
    int rc;
    while ((rc = sqlite3_step(columns.Get())) == SQLITE_ROW) {
        // The count is tested first, so a fifth column is rejected before kColumns is indexed past
        // its end.
        if (count >= kColumns.size() || ColumnText(columns.Get(), 0) != kColumns[count].name ||
            ColumnText(columns.Get(), 1) != kColumns[count].type ||
            sqlite3_column_int(columns.Get(), 2) != kColumns[count].primaryKey) {
            columnsMatch = false;
        }
        ++count;
    }
    if (rc != SQLITE_DONE) return rc;
    // Catches missing columns. Without a prefs table the query gives no rows, so 0 against 4 ends
    // as a mismatch; TryOpen ignores that for a fresh file.
    if (count != kColumns.size()) columnsMatch = false;
    return SQLITE_OK;
}

// Moves the rows that could not be read to the set-aside table, in one transaction.
int SetAside(sqlite3* db, const std::vector<UnreadableRow>& rows) {
    // Takes the write lock at the start, so waiting for another writer happens here and not
    // halfway through the moves.
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    if ((rc = sqlite3_exec(db, kCreateSetAsideSql, nullptr, nullptr, nullptr)) == SQLITE_OK) {
        Statement move(db, kMoveRowSql);
        Statement remove(db, kDeleteRowSql);
        // If either statement failed to prepare, rc is an error and the loop below never touches
        // the null statement.
        rc = move.PrepareResult() != SQLITE_OK ? move.PrepareResult() : remove.PrepareResult();
        for (size_t i = 0; rc == SQLITE_OK && i < rows.size(); ++i) {
            const UnreadableRow& row = rows[i];
            const int keySize = static_cast<int>(row.key.size());
            sqlite3_bind_text(move.Get(), 1, row.key.data(), keySize, SQLITE_TRANSIENT);
            sqlite3_bind_text(move.Get(), 2, row.reason.data(), static_cast<int>(row.reason.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_text(remove.Get(), 1, row.key.data(), keySize, SQLITE_TRANSIENT);
            // Copy first, delete only if the copy succeeded. An error in either step ends the
            // loop, and the rollback below undoes the rows already moved.
            rc = sqlite3_step(move.Get());
            if (rc == SQLITE_DONE) rc = sqlite3_step(remove.Get());
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
            sqlite3_reset(move.Get());
            sqlite3_reset(remove.Get());
        }
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // The rollback's own result is dropped so that the caller gets the error that caused it.
    if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

// Makes one try at opening, checking and reading the file. The checks come before the first write,
// so a file found damaged by them has not been changed by the setup. Each early return hands back
// the open connection inside the attempt, and Open closes it.
OpenAttempt TryOpen(const std::filesystem::path& file, std::chrono::milliseconds busyTimeout, bool readOnly) {
    OpenAttempt attempt;
    // A file the game may not write would open "read-write" and then fail at every write.
    if (!readOnly && ::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0) readOnly = true;
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // A failed open usually still leaves a connection behind, which Fail reads the message from
    // and Close later releases.
    int rc = sqlite3_open_v2(file.c_str(), &attempt.db, flags, nullptr);
    if (rc != SQLITE_OK) return Fail(attempt, rc, "cannot open the file");
    sqlite3_extended_result_codes(attempt.db, 1);
    sqlite3_busy_timeout(attempt.db, static_cast<int>(busyTimeout.count()));
    // SQLite may fall back to a read-only connection although read-write was requested, so the
    // connection itself is asked too.
    attempt.readOnly = readOnly || sqlite3_db_readonly(attempt.db, "main") == 1;

    std::string problem;
    if ((rc = CheckIntegrity(attempt.db, problem)) != SQLITE_OK)
        return Fail(attempt, rc, "cannot read the file");
    if (problem != "ok") return Damaged(attempt, fmt::format("integrity check failed: {}", problem));

    int version = 0;
    if ((rc = ReadInt(attempt.db, "PRAGMA user_version", version)) != SQLITE_OK) {
        return Fail(attempt, rc, "cannot read the schema version");
    }
    std::vector<std::string> tables;
    bool columnsMatch = false;
    if ((rc = ReadSchema(attempt.db, tables, columnsMatch)) != SQLITE_OK) {
        return Fail(attempt, rc, "cannot read the schema");
    }
    const bool onlyOurTables = std::all_of(tables.begin(), tables.end(), [](const std::string& t) {
        return t == "prefs" || t == kSetAsideTable;
    });
    const bool hasPrefs = std::find(tables.begin(), tables.end(), "prefs") != tables.end();
    // Only a file that is ours is switched to the write-ahead log; a damaged one is moved aside as found.
    const bool fresh = version == 0 && tables.empty();
    // A zero-byte or newly created file has version 0 and no tables and passes as fresh. Version 0
    // with tables does not, nor does version 2 with a correct prefs table: that one is reported as
    // "unexpected schema (version 2, 1 table(s))".
    if (!fresh && (version != kSchemaVersion || !hasPrefs || !onlyOurTables || !columnsMatch)) {
        return Damaged(attempt,
                       fmt::format("unexpected schema (version {}, {} table(s))", version, tables.size()));
    }
    if (!attempt.readOnly) {
        rc = sqlite3_exec(attempt.db, kSetupSql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return Fail(attempt, rc, "cannot set the journal and sync modes");
    }
    if (fresh) {
        // The table cannot be created here and does not exist, so this returns an empty store
        // before the SELECT below would fail on it.
        if (attempt.readOnly) {
            attempt.status = OpenStatus::Ok;
            return attempt;
        }
        if ((rc = sqlite3_exec(attempt.db, kCreateSql, nullptr, nullptr, nullptr)) != SQLITE_OK) {
            return Fail(attempt, rc, "cannot create the table");
        }
    }

    {
        Statement rows(attempt.db, "SELECT key, kind, int_value, text_value FROM prefs");
        if (rows.PrepareResult() != SQLITE_OK)
            return Fail(attempt, rows.PrepareResult(), "cannot read the values");
        while ((rc = sqlite3_step(rows.Get())) == SQLITE_ROW) {
            sqlite3_stmt* row = rows.Get();
            std::string key(ColumnText(row, 0));
            const int kind = sqlite3_column_int(row, 1);
            // The kind and the actual storage type must agree, since SQLite column types do not
            // force one: the text "abc" stays text in an INTEGER column, and reading it as an int
            // would silently give 0.
            if (kind == kKindInt && sqlite3_column_type(row, 2) == SQLITE_INTEGER) {
                const sqlite3_int64 value = sqlite3_column_int64(row, 2);
                // SQLite integers have 64 bits. A stored 3000000000 exceeds INT_MAX (2147483647)
                // and would change value in the cast, so the row is listed as unreadable instead.
                if (value < INT_MIN || value > INT_MAX) {
                    attempt.unreadable.push_back(
                        {std::move(key), fmt::format("int {} is out of range", value)});
                    continue;
                }
                attempt.values.insert_or_assign(std::move(key), static_cast<int>(value));
            } else if (kind == kKindString && sqlite3_column_type(row, 3) == SQLITE_TEXT) {
                attempt.values.insert_or_assign(std::move(key), std::string(ColumnText(row, 3)));
            } else {
                attempt.unreadable.push_back({std::move(key), "the value does not match its kind"});
            }
        }
        if (rc != SQLITE_DONE) return Fail(attempt, rc, "cannot read the values");
    }
    // By now the SELECT has been finalized by the end of its block, so the table is not being read
    // while rows are deleted. On a read-only file the rows stay put and are only reported.
    if (!attempt.unreadable.empty() && !attempt.readOnly) {
        if ((rc = SetAside(attempt.db, attempt.unreadable)) != SQLITE_OK)
            return Fail(attempt, rc, "cannot set unreadable values aside");
    }

    if (!attempt.readOnly) {
        // Prepared once and reused for every Store; for a read-only store it stays null.
        rc = sqlite3_prepare_v3(attempt.db, kUpsertSql, -1, SQLITE_PREPARE_PERSISTENT, &attempt.upsert,
                                nullptr);
        if (rc != SQLITE_OK) return Fail(attempt, rc, "cannot prepare the write statement");
    }
    attempt.status = OpenStatus::Ok;
    return attempt;
}

// The statement goes first because sqlite3_close refuses a connection that still has one. Both
// calls accept null, so closing an attempt that never got that far is fine.
void Close(OpenAttempt& attempt) {
    sqlite3_finalize(attempt.upsert);
    sqlite3_close(attempt.db);
    attempt.upsert = nullptr;
    attempt.db = nullptr;
}

// Appends to the name without adding a separator: "prefs.db" and "-wal" give "prefs.db-wal".
std::filesystem::path WithSuffix(const std::filesystem::path& file, std::string_view suffix) {
    std::filesystem::path result = file;
    result += std::string(suffix);
    return result;
}

// Looks at the link itself, not its target, so a dangling symlink also counts as taken. The
// sidecar names are checked as well, because a rename would replace a file already there.
bool AnyExists(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return true;
    for (std::string_view suffix : kSidecarSuffixes) {
        if (std::filesystem::exists(std::filesystem::symlink_status(WithSuffix(file, suffix), ec)))
            return true;
    }
    return false;
}

// Renames `file` (and any journal files beside it) to the first free `<name>.damaged-<n>`.
bool MoveAside(const std::filesystem::path& file, std::filesystem::path& aside, std::string& error) {
    for (int n = 1;; ++n) {
        aside = WithSuffix(file, fmt::format(".damaged-{}", n));
        if (!AnyExists(aside)) break;
    }
    std::error_code ec;
    // The database moves first: if this fails, nothing has changed yet.
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        error = fmt::format("cannot move it to {}: {}", aside.string(), ec.message());
        return false;
    }
    for (std::string_view suffix : kSidecarSuffixes) {
        const auto sidecar = WithSuffix(file, suffix);
        if (!std::filesystem::exists(std::filesystem::symlink_status(sidecar, ec))) continue;
        // The suffix goes after the new name, as in "prefs.db.damaged-1-wal", which is where
        // SQLite looks for the log when the moved database is opened.
        std::filesystem::rename(sidecar, WithSuffix(aside, suffix), ec);
        // A journal left behind would be rolled into the fresh file; refuse to go on without it moved.
        if (ec) {
            error = fmt::format("cannot move {} aside: {}", sidecar.string(), ec.message());
            return false;
        }
    }
    return true;
}

std::unique_ptr<SqlitePreferenceStore> Refuse(const std::filesystem::path& file, std::string message,
                                              std::string* error) {
    // Logged before the message is moved into `error`.
    Log::Error("Preference store {}: {}", file.string(), message);
    if (error != nullptr) *error = std::move(message);
    return nullptr;
}

}  // namespace

/// Folds the write-ahead log back into the file on its own thread and connection, so the disk
/// syncs of a checkpoint never happen inside a frame.
class SqlitePreferenceStore::Checkpointer {
public:
    explicit Checkpointer(std::filesystem::path file)
        : m_file(std::move(file)), m_thread([this] { Run(); }) {}
    ~Checkpointer() {
        {
            // The flag is set under the mutex so that Run cannot miss it between testing its
            // condition and going to sleep. The join then waits for a checkpoint in progress.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    /// Called by SQLite after each commit on the game's connection, with the log's length in pages.
    static int OnCommit(void* self, sqlite3*, const char*, int pages) {
        // Runs on the thread that commits, so it only raises a flag. The result is always
        // SQLITE_OK because another code would be passed on as an error of the commit.
        if (pages >= kCheckpointPages) static_cast<Checkpointer*>(self)->Request();
        return SQLITE_OK;
    }

private:
    void Request() {
        {
            std::lock_guard lock(m_mutex);
            m_pending = true;
        }
        m_wake.notify_one();
    }

    void Run() {
        sqlite3* db = nullptr;
        // If this connection cannot be opened, the thread still runs and consumes requests without
        // checkpointing, so stopping and joining work the same way.
        if (sqlite3_open_v2(m_file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        } else {
            sqlite3_busy_timeout(db, 200);
        }
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_stop || m_pending; });
            // Stopping wins over a pending request; the log is then left to the closing of the
            // store's own connection.
            if (m_stop) break;
            // Cleared before unlocking, so a commit that arrives during the checkpoint sets it
            // again and causes another round. Several requests before a round merge into one.
            m_pending = false;
            // Held during the checkpoint, the mutex would make Request, and with it the commit on
            // the game's connection, wait for the disk.
            lock.unlock();
            // PASSIVE: copies what it can without waiting for, or blocking, the game's writes.
            if (db) sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
        sqlite3_close(db);
    }

    std::filesystem::path m_file;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_pending = false;
    std::thread m_thread;  // last: starts once the members above exist
};

std::unique_ptr<SqlitePreferenceStore> SqlitePreferenceStore::Open(const std::filesystem::path& file,
                                                                   std::string* error,
                                                                   std::chrono::milliseconds busyTimeout,
                                                                   Mode mode) {
    const bool readOnly = mode == Mode::ReadOnly;
    std::error_code ec;
    // Read-only mode creates neither a directory nor a file, so a missing file is refused here.
    if (readOnly) {
        if (!std::filesystem::is_regular_file(file, ec))
            return Refuse(file, "there is no saved progress to read", error);
    } else if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) return Refuse(file, fmt::format("cannot create its directory: {}", ec.message()), error);
    }
    if (std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) == 0 && !ec) {
        Log::Warning("Preference store {} is empty (zero bytes); starting with fresh progress",
                     file.string());
    }

    OpenAttempt attempt = TryOpen(file, busyTimeout, readOnly);
    // A damaged file that can only be read is not moved; it falls through to the refusal below.
    if (attempt.status == OpenStatus::Damaged && !attempt.readOnly) {
        // The connection must be closed before the rename, so that SQLite is done with the
        // database and its sidecars under the old name.
        Close(attempt);
        std::filesystem::path aside;
        std::string moveError;
        if (!MoveAside(file, aside, moveError)) {
            return Refuse(file, fmt::format("damaged ({}) and {}", attempt.message, moveError), error);
        }
        Log::Error("Preference store {} is damaged ({}); moved it to {} and started a fresh store",
                   file.string(), attempt.message, aside.string());
        // There is one retry only: whatever goes wrong with the fresh file is refused below,
        // without moving a second file aside.
        attempt = TryOpen(file, busyTimeout, false);
    }
    if (attempt.status != OpenStatus::Ok) {
        Close(attempt);
        return Refuse(file, std::move(attempt.message), error);
    }
    for (const UnreadableRow& row : attempt.unreadable) {
        Log::Error(
            "Preference store {}: the value of '{}' cannot be read ({}); {}, the rest of the progress is "
            "kept",
            file.string(), row.key, row.reason,
            attempt.readOnly ? "ignored it" : "moved it to the table set_aside");
    }
    // Only a caller that wanted to write is told; in read-only mode this is what was asked for.
    if (attempt.readOnly && mode == Mode::ReadWrite) {
        Log::Error("Preference store {} is read-only: progress is read from it but will not be saved",
                   file.string());
    }
    // The store takes over the connection and the statement, so the attempt must not be closed
    // after this.
    return std::unique_ptr<SqlitePreferenceStore>(new SqlitePreferenceStore(
        file, attempt.db, attempt.upsert, std::move(attempt.values), attempt.readOnly));
}

SqlitePreferenceStore::SqlitePreferenceStore(std::filesystem::path path, sqlite3* db, sqlite3_stmt* upsert,
                                             ValueMap values, bool readOnly)
    : m_path(std::move(path)), m_db(db), m_upsert(upsert), m_values(std::move(values)), m_readOnly(readOnly) {
    if (!m_readOnly) {
        m_checkpointer = std::make_unique<Checkpointer>(m_path);
        sqlite3_wal_hook(m_db, &Checkpointer::OnCommit, m_checkpointer.get());
    }
}

SqlitePreferenceStore::~SqlitePreferenceStore() {
    // A batch still open is saved, not dropped. The order from here on matters: unhook before the
    // checkpointer dies, join it so that its connection is closed, and finalize the statement so
    // that the last close can succeed.
    if (m_transactionOpen) CommitTransaction();
    if (m_db) sqlite3_wal_hook(m_db, nullptr, nullptr);
    m_checkpointer.reset();
    sqlite3_finalize(m_upsert);
    // The last connection to close checkpoints the log into the file and removes it.
    sqlite3_close(m_db);
}

// The pointer leads into the map: a later Store of the same key changes the value behind it, and
// RollBack can erase the entry.
const PreferenceValue* SqlitePreferenceStore::Find(std::string_view key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

bool SqlitePreferenceStore::Store(const std::string& key, const PreferenceValue& value) {
    // Reported once when the store opened; every write after that is refused quietly.
    if (m_readOnly || m_batchFailed) return false;
    // The transaction starts with the first write, so a batch that writes nothing never takes the
    // write lock.
    if (m_inBatch && !m_transactionOpen) {
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            Log::Error("Preference store {}: could not start a transaction: {}", m_path.string(),
                       sqlite3_errmsg(m_db));
            m_batchFailed = true;
            return false;
        }
        m_transactionOpen = true;
    }
    // Outside a batch, one statement in autocommit mode is its own transaction.
    sqlite3_stmt* stmt = m_upsert;
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    // Each value fills one column and nulls the other: "Level" with 3 becomes ('Level', 0, 3,
    // NULL), the pairing that TryOpen checks when it reads the row back.
    if (const int* number = std::get_if<int>(&value)) {
        sqlite3_bind_int(stmt, 2, kKindInt);
        sqlite3_bind_int(stmt, 3, *number);
        sqlite3_bind_null(stmt, 4);
    } else {
        const std::string& text = std::get<std::string>(value);
        sqlite3_bind_int(stmt, 2, kKindString);
        sqlite3_bind_null(stmt, 3);
        sqlite3_bind_text(stmt, 4, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(stmt);
    // Copied now because the reset and a rollback can replace the connection's message.
    const std::string failure = rc == SQLITE_DONE ? std::string() : std::string(sqlite3_errmsg(m_db));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE) {
        Log::Error("Preference store {}: could not write '{}': {}", m_path.string(), key, failure);
        if (m_transactionOpen) {
            // The batch is written together or not at all: drop what it wrote so far, refuse the rest.
            RollBack();
            // RollBack ends the transaction while m_inBatch stays true. Without this flag the next
            // Store would begin a new transaction and save only the tail of the batch.
            m_batchFailed = true;
        } else if (sqlite3_get_autocommit(m_db) == 0) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return false;
    }
    // Only the first change of a key in a batch is recorded. If Level goes from 3 to 4 to 5, the
    // undo entry stays 3, the value before the batch; nullopt records that the key did not exist.
    if (m_transactionOpen && m_undo.find(key) == m_undo.end()) {
        auto old = m_values.find(key);
        m_undo.emplace(key,
                       old == m_values.end() ? std::nullopt : std::optional<PreferenceValue>(old->second));
    }
    m_values.insert_or_assign(key, value);
    return true;
}

// Only marks the batch; SQLite is not called until Store has something to write.
bool SqlitePreferenceStore::BeginTransaction() {
    if (m_readOnly) return false;
    m_inBatch = true;
    m_batchFailed = false;
    return true;
}

// Ends the batch whatever the outcome. With no transaction open it returns true if nothing was
// written and false if an earlier write had already failed the batch.
bool SqlitePreferenceStore::CommitTransaction() {
    const bool failed = m_batchFailed;
    m_inBatch = false;
    m_batchFailed = false;
    if (!m_transactionOpen) return !failed;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Reported before RollBack, which empties m_undo and can replace the error message.
        Log::Error("Preference store {}: could not save {} value(s) written together: {}", m_path.string(),
                   m_undo.size(), sqlite3_errmsg(m_db));
        RollBack();
        return false;
    }
    m_transactionOpen = false;
    m_undo.clear();
    return true;
}

void SqlitePreferenceStore::RollBack() {
    // SQLite ends the transaction by itself on some errors, such as a full disk, and a ROLLBACK
    // would then be an error. Autocommit is 0 only while a transaction is still open.
    if (sqlite3_get_autocommit(m_db) == 0) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    // Brings memory back in line with the file: Level returns to 3, and a key first written in
    // this batch disappears.
    for (auto& [key, old] : m_undo) {
        if (old) {
            m_values.insert_or_assign(key, std::move(*old));
        } else {
            m_values.erase(key);
        }
    }
    m_undo.clear();
    m_transactionOpen = false;
}

}  // namespace engine
