#include "engine/platform/SqlitePreferenceStore.h"

#include <sqlite3.h>

#include <array>
#include <climits>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/platform/Log.h"

namespace engine {

namespace {

// Journal mode: DELETE (a rollback journal that exists only during a write) rather than WAL.
// At rest the store is then one file, which is what the damaged-file handling moves aside and
// what a player or tester copies; WAL would keep -wal and -shm files beside it, and its faster
// writes buy nothing at a few writes a minute. With synchronous=FULL, SQLite syncs the journal
// and the database before a commit returns, so a Set that returned survives a power cut.
constexpr const char* kSetupSql = "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;";

constexpr int kSchemaVersion = 1;
constexpr const char* kCreateSql =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE prefs ("
    "  key TEXT PRIMARY KEY NOT NULL,"
    "  kind INTEGER NOT NULL CHECK (kind IN (0, 1)),"
    "  int_value INTEGER,"
    "  text_value TEXT"
    ") WITHOUT ROWID;"
    "PRAGMA user_version=1;"
    "COMMIT;";
constexpr const char* kUpsertSql =
    "INSERT INTO prefs (key, kind, int_value, text_value) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, int_value = excluded.int_value, "
    "text_value = excluded.text_value";

// Values of the kind column.
constexpr int kKindInt = 0;
constexpr int kKindString = 1;

struct ExpectedColumn {
    std::string_view name;
    std::string_view type;
    int primaryKey;
};
constexpr std::array<ExpectedColumn, 4> kColumns = {{
    {"key", "TEXT", 1},
    {"kind", "INTEGER", 0},
    {"int_value", "INTEGER", 0},
    {"text_value", "TEXT", 0},
}};

// Files SQLite may keep next to the database; they belong to it and move with it.
constexpr std::array<std::string_view, 3> kSidecarSuffixes = {"-journal", "-wal", "-shm"};

enum class OpenStatus { Ok, Damaged, Failed };

struct OpenAttempt {
    OpenStatus status = OpenStatus::Failed;
    std::string message;
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    std::map<std::string, PreferenceValue, std::less<>> values;
};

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

std::string_view ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (text == nullptr) return {};
    return {text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))};
}

// Result codes that say the file's contents are not a usable database, as opposed to the file
// being busy, unreachable or the disk failing, which moving it aside would not fix.
bool MeansDamaged(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

OpenAttempt Fail(OpenAttempt& attempt, int rc, std::string what) {
    attempt.status = MeansDamaged(rc) ? OpenStatus::Damaged : OpenStatus::Failed;
    attempt.message = std::move(what);
    if (attempt.db != nullptr) attempt.message += fmt::format(": {}", sqlite3_errmsg(attempt.db));
    return std::move(attempt);
}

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
    if (problem.empty()) return SQLITE_CORRUPT;
    for (char& c : problem) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return SQLITE_OK;
}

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
        if (count >= kColumns.size() || ColumnText(columns.Get(), 0) != kColumns[count].name ||
            ColumnText(columns.Get(), 1) != kColumns[count].type ||
            sqlite3_column_int(columns.Get(), 2) != kColumns[count].primaryKey) {
            columnsMatch = false;
        }
        ++count;
    }
    if (rc != SQLITE_DONE) return rc;
    if (count != kColumns.size()) columnsMatch = false;
    return SQLITE_OK;
}

OpenAttempt TryOpen(const std::filesystem::path& file, std::chrono::milliseconds busyTimeout) {
    OpenAttempt attempt;
    int rc = sqlite3_open_v2(file.c_str(), &attempt.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return Fail(attempt, rc, "cannot open the file");
    sqlite3_extended_result_codes(attempt.db, 1);
    sqlite3_busy_timeout(attempt.db, static_cast<int>(busyTimeout.count()));

    std::string problem;
    if ((rc = CheckIntegrity(attempt.db, problem)) != SQLITE_OK)
        return Fail(attempt, rc, "cannot read the file");
    if (problem != "ok") return Damaged(attempt, fmt::format("integrity check failed: {}", problem));

    rc = sqlite3_exec(attempt.db, kSetupSql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Fail(attempt, rc, "cannot set the journal and sync modes");

    int version = 0;
    if ((rc = ReadInt(attempt.db, "PRAGMA user_version", version)) != SQLITE_OK) {
        return Fail(attempt, rc, "cannot read the schema version");
    }
    std::vector<std::string> tables;
    bool columnsMatch = false;
    if ((rc = ReadSchema(attempt.db, tables, columnsMatch)) != SQLITE_OK) {
        return Fail(attempt, rc, "cannot read the schema");
    }
    if (version == 0 && tables.empty()) {
        if ((rc = sqlite3_exec(attempt.db, kCreateSql, nullptr, nullptr, nullptr)) != SQLITE_OK) {
            return Fail(attempt, rc, "cannot create the table");
        }
    } else if (version != kSchemaVersion || tables.size() != 1 || tables[0] != "prefs" || !columnsMatch) {
        return Damaged(attempt,
                       fmt::format("unexpected schema (version {}, {} table(s))", version, tables.size()));
    }

    {
        Statement rows(attempt.db, "SELECT key, kind, int_value, text_value FROM prefs");
        if (rows.PrepareResult() != SQLITE_OK)
            return Fail(attempt, rows.PrepareResult(), "cannot read the values");
        while ((rc = sqlite3_step(rows.Get())) == SQLITE_ROW) {
            sqlite3_stmt* row = rows.Get();
            std::string key(ColumnText(row, 0));
            const int kind = sqlite3_column_int(row, 1);
            if (kind == kKindInt && sqlite3_column_type(row, 2) == SQLITE_INTEGER) {
                const sqlite3_int64 value = sqlite3_column_int64(row, 2);
                if (value < INT_MIN || value > INT_MAX) {
                    return Damaged(attempt, fmt::format("value of '{}' is out of range", key));
                }
                attempt.values.insert_or_assign(std::move(key), static_cast<int>(value));
            } else if (kind == kKindString && sqlite3_column_type(row, 3) == SQLITE_TEXT) {
                attempt.values.insert_or_assign(std::move(key), std::string(ColumnText(row, 3)));
            } else {
                return Damaged(attempt, fmt::format("value of '{}' does not match its kind", key));
            }
        }
        if (rc != SQLITE_DONE) return Fail(attempt, rc, "cannot read the values");
    }

    rc = sqlite3_prepare_v3(attempt.db, kUpsertSql, -1, SQLITE_PREPARE_PERSISTENT, &attempt.upsert, nullptr);
    if (rc != SQLITE_OK) return Fail(attempt, rc, "cannot prepare the write statement");
    attempt.status = OpenStatus::Ok;
    return attempt;
}

void Close(OpenAttempt& attempt) {
    sqlite3_finalize(attempt.upsert);
    sqlite3_close(attempt.db);
    attempt.upsert = nullptr;
    attempt.db = nullptr;
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, std::string_view suffix) {
    std::filesystem::path result = file;
    result += std::string(suffix);
    return result;
}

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
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        error = fmt::format("cannot move it to {}: {}", aside.string(), ec.message());
        return false;
    }
    for (std::string_view suffix : kSidecarSuffixes) {
        const auto sidecar = WithSuffix(file, suffix);
        if (!std::filesystem::exists(std::filesystem::symlink_status(sidecar, ec))) continue;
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
    Log::Error("Preference store {}: {}", file.string(), message);
    if (error != nullptr) *error = std::move(message);
    return nullptr;
}

}  // namespace

std::unique_ptr<SqlitePreferenceStore> SqlitePreferenceStore::Open(const std::filesystem::path& file,
                                                                   std::string* error,
                                                                   std::chrono::milliseconds busyTimeout) {
    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) return Refuse(file, fmt::format("cannot create its directory: {}", ec.message()), error);
    }

    OpenAttempt attempt = TryOpen(file, busyTimeout);
    if (attempt.status == OpenStatus::Damaged) {
        Close(attempt);
        std::filesystem::path aside;
        std::string moveError;
        if (!MoveAside(file, aside, moveError)) {
            return Refuse(file, fmt::format("damaged ({}) and {}", attempt.message, moveError), error);
        }
        Log::Error("Preference store {} is damaged ({}); moved it to {} and started a fresh store",
                   file.string(), attempt.message, aside.string());
        attempt = TryOpen(file, busyTimeout);
    }
    if (attempt.status != OpenStatus::Ok) {
        Close(attempt);
        return Refuse(file, std::move(attempt.message), error);
    }
    return std::unique_ptr<SqlitePreferenceStore>(
        new SqlitePreferenceStore(file, attempt.db, attempt.upsert, std::move(attempt.values)));
}

SqlitePreferenceStore::SqlitePreferenceStore(std::filesystem::path path, sqlite3* db, sqlite3_stmt* upsert,
                                             ValueMap values)
    : m_path(std::move(path)), m_db(db), m_upsert(upsert), m_values(std::move(values)) {}

SqlitePreferenceStore::~SqlitePreferenceStore() {
    sqlite3_finalize(m_upsert);
    sqlite3_close(m_db);
}

const PreferenceValue* SqlitePreferenceStore::Find(std::string_view key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

bool SqlitePreferenceStore::Store(const std::string& key, const PreferenceValue& value) {
    // One statement in autocommit mode is its own transaction: it commits (durably, see the
    // pragmas above) before sqlite3_step returns, or rolls back entirely.
    sqlite3_stmt* stmt = m_upsert;
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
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
    const std::string failure = rc == SQLITE_DONE ? std::string() : std::string(sqlite3_errmsg(m_db));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE) {
        Log::Error("Preference store {}: could not write '{}': {}", m_path.string(), key, failure);
        // Normally SQLite has rolled back already; make sure no half-done transaction stays open.
        if (sqlite3_get_autocommit(m_db) == 0) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    m_values.insert_or_assign(key, value);
    return true;
}

}  // namespace engine
