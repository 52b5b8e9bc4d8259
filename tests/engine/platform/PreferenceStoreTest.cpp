/*
 * Checks a key-value store of ints and strings against three backends: memory, an SQLite file, and
 * a single text snapshot kept in a slot. A typed fixture runs the shared contract on each backend;
 * separate tests then cover what is special to the file and to the slot. Those tests mostly follow
 * one path: fill a store, close it, damage or lock what lies beneath, and open it again while a
 * log capture listens. The rules under test are that a failed write changes neither memory nor
 * storage, and that damaged data is set aside, not overwritten.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/MemoryPreferenceStore.h"
#include "engine/platform/ScopedLogCapture.h"
#include "engine/platform/SnapshotPreferenceStore.h"
#include "engine/platform/SqlitePreferenceStore.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh directory under the system temp folder, removed with everything in it at scope end.
class TempDir {
public:
    // The process id keeps parallel test runs apart and the counter keeps directories within one
    // run apart. An earlier process may have had the same id and left files behind, so the path is
    // cleared before it is created.
    TempDir() {
        static std::atomic<int> counter{0};
        m_path = fs::temp_directory_path() /
                 ("cellstorm-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    // The error_code overload is used because an exception leaving a destructor would end the
    // program. Declare the TempDir before any store that uses it: locals are destroyed in reverse
    // order, so the store then closes its file before the directory goes.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// A file that cannot be opened reads as an empty string, so callers that care about existence
// check it separately.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file; an empty string leaves a file of zero bytes. The stream's destructor
// flushes and closes it before the function returns.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs SQL on a file through a separate connection, as another tool or process would.
void RunSql(const fs::path& file, const char* sql) {
    // A failed ASSERT leaves only this helper, not the calling test, which runs on with the
    // failure recorded.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    // The message belongs to SQLite and is freed on the next line, so it is copied first. The
    // result is asserted only after the close, so that a failing statement does not leak the
    // connection.
    const std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

// GoogleTest's ASSERT macros need a function returning void, so this one can only record the
// failure and may return null. Callers that go on to use the store check it with their own
// ASSERT_NE.
std::unique_ptr<SqlitePreferenceStore> OpenOrFail(const fs::path& file) {
    std::string error;
    auto store = SqlitePreferenceStore::Open(file, &error, 50ms);
    EXPECT_NE(store, nullptr) << error;
    return store;
}

// --- behaviour shared by every backend ------------------------------------------------------

struct MemoryBackend {
    std::unique_ptr<PreferenceStore> Make() { return std::make_unique<MemoryPreferenceStore>(); }
};

// The directory is a member so that it lives as long as the backend, and so as long as the file is
// in use by the fixture's store.
struct SqliteBackend {
    TempDir dir;
    std::unique_ptr<PreferenceStore> Make() {
        return SqlitePreferenceStore::Open(dir.Path() / SqlitePreferenceStore::kDefaultFileName);
    }
};

// A slot kept in memory, shared with the test so it can look at and damage the text, and make
// reads, writes or setting aside fail.
struct SlotState {
    // No value means that nothing is stored in the slot, which is different from holding an empty
    // string.
    std::optional<std::string> text;
    std::vector<std::string> aside;  // the set-aside texts; index n-1 holds ".damaged-n"
    // The slot looks at these flags on each call, so a test can switch a failure on and off while
    // a store is open.
    bool failRead = false;
    bool failWrite = false;
    bool failSetAside = false;
    // Counts successful writes only; a refused one returns before the increment.
    int writes = 0;
};

// The store owns the slot, but the slot only shares its state. The state therefore outlives a
// closed store, and opening a second store on it acts as a restart. Each failing operation returns
// false with a reason and leaves the state untouched.
class MemorySlot final : public PreferenceSlot {
public:
    explicit MemorySlot(std::shared_ptr<SlotState> state) : m_state(std::move(state)) {}
    std::string Name() const override { return "memory-slot"; }
    // An empty slot is a successful read that yields no text; false is kept for a slot that could
    // not be read at all. Open must treat the two differently: a fresh start for the first, no
    // store for the second.
    bool Read(std::optional<std::string>& text, std::string& error) override {
        if (m_state->failRead) {
            error = "the slot is locked";
            return false;
        }
        text = m_state->text;
        return true;
    }
    bool Write(const std::string& text, std::string& error) override {
        if (m_state->failWrite) {
            error = "quota exceeded";
            return false;
        }
        m_state->text = text;
        ++m_state->writes;
        return true;
    }
    // Moves the text rather than copying it, so the slot is empty afterwards. The number is the
    // list's size after the push: the first text set aside becomes "memory-slot.damaged-1".
    bool SetAside(std::string& aside, std::string& error) override {
        if (m_state->failSetAside) {
            error = "no room beside it";
            return false;
        }
        m_state->aside.push_back(m_state->text.value_or(""));
        m_state->text.reset();
        aside = Name() + ".damaged-" + std::to_string(m_state->aside.size());
        return true;
    }

private:
    std::shared_ptr<SlotState> m_state;
};

// Gives the store a new slot over the same state, so calling it twice with one state models
// closing and reopening. Like OpenOrFail, it can return null after recording a failure.
std::unique_ptr<SnapshotPreferenceStore> OpenSnapshot(const std::shared_ptr<SlotState>& state) {
    std::string error;
    auto store = SnapshotPreferenceStore::Open(std::make_unique<MemorySlot>(state), &error);
    EXPECT_NE(store, nullptr) << error;
    return store;
}

struct SnapshotBackend {
    std::shared_ptr<SlotState> state = std::make_shared<SlotState>();
    std::unique_ptr<PreferenceStore> Make() { return OpenSnapshot(state); }
};

template <class Backend>
class PreferenceStoreContract : public testing::Test {
protected:
    void SetUp() override {
        m_store = m_backend.Make();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so Store() is not reached
        // with a null pointer.
        ASSERT_NE(m_store, nullptr);
    }
    PreferenceStore& Store() { return *m_store; }

private:
    // Declared before the store because members are destroyed in reverse order: the store closes
    // first, then the backend removes the directory or releases the slot state beneath it.
    Backend m_backend;
    std::unique_ptr<PreferenceStore> m_store;
};

using Backends = testing::Types<MemoryBackend, SqliteBackend, SnapshotBackend>;
// Each TYPED_TEST below is instantiated once for each type in the list, with a fresh fixture and
// so an empty store. A new backend needs only a default constructor, a Make method and an entry in
// Backends.
TYPED_TEST_SUITE(PreferenceStoreContract, Backends);

TYPED_TEST(PreferenceStoreContract, MissingKeysFallBackToDefaults) {
    // The fixture is a base class that depends on the template parameter, so its members are found
    // only through this->.
    PreferenceStore& store = this->Store();
    EXPECT_FALSE(store.HasKey("coins"));
    EXPECT_EQ(store.GetInt("coins"), std::nullopt);
    EXPECT_EQ(store.GetString("coins"), std::nullopt);
    EXPECT_EQ(store.GetInt("coins", 7), 7);
    EXPECT_EQ(store.GetString("coins", "none"), "none");

    EXPECT_TRUE(store.SetInt("coins", 250));
    EXPECT_TRUE(store.SetString("name", "Blob"));
    EXPECT_TRUE(store.HasKey("coins"));
    EXPECT_EQ(store.GetInt("coins"), 250);
    EXPECT_EQ(store.GetInt("coins", 7), 250);
    EXPECT_EQ(store.GetString("name", "none"), "Blob");
    // The other kind reads as missing.
    EXPECT_EQ(store.GetString("coins"), std::nullopt);
    // A string under the key counts as missing for GetInt, so the caller's default of -1 comes
    // back, not a converted value.
    EXPECT_EQ(store.GetInt("name", -1), -1);
}

TYPED_TEST(PreferenceStoreContract, WritingTheOtherKindReplacesTheValue) {
    // A key holds one value of one kind. The test goes from int to string, back to int, and then
    // from int to int, so that a leftover of the previous kind would show up.
    PreferenceStore& store = this->Store();
    store.SetInt("level", 4);
    store.SetString("level", "boss");
    EXPECT_EQ(store.GetInt("level"), std::nullopt);
    EXPECT_EQ(store.GetString("level"), "boss");

    store.SetInt("level", 5);
    EXPECT_EQ(store.GetInt("level"), 5);
    EXPECT_EQ(store.GetString("level"), std::nullopt);

    store.SetInt("level", 6);
    EXPECT_EQ(store.GetInt("level"), 6);
}

TYPED_TEST(PreferenceStoreContract, WriteListenerHearsEachWriteAfterItIsStored) {
    PreferenceStore& store = this->Store();
    std::vector<std::pair<std::string, PreferenceValue>> heard;
    store.SetWriteListener([&](const std::string& key, const PreferenceValue& value) {
        heard.emplace_back(key, value);
        // The store already holds the value when the listener runs.
        EXPECT_TRUE(store.HasKey(key));
        if (std::holds_alternative<int>(value)) {
            EXPECT_EQ(store.GetInt(key), std::get<int>(value));
        }
    });
    store.SetInt("coins", 10);
    store.SetInt("coins", 10);  // unchanged values are still writes
    store.SetString("skin", "green");

    const std::vector<std::pair<std::string, PreferenceValue>> expected = {
        {"coins", 10}, {"coins", 10}, {"skin", std::string("green")}};
    EXPECT_EQ(heard, expected);

    // An empty function detaches the listener, so the write that follows leaves the count at
    // three.
    store.SetWriteListener({});
    store.SetInt("coins", 11);
    EXPECT_EQ(heard.size(), 3u);
}

TYPED_TEST(PreferenceStoreContract, ABatchCommitsOnceAtItsOutermostEnd) {
    PreferenceStore& store = this->Store();
    std::vector<size_t> commits;
    // The listener receives the number of values in each commit. The single write outside a batch
    // reports 1; the outer batch reports 3, for Level and HeartRecord together with Point from the
    // inner batch.
    store.SetCommitListener([&](size_t values) { commits.push_back(values); });
    store.SetInt("alone", 1);
    {
        PreferenceStore::Batch outer(store);
        store.SetInt("Level", 2);
        {
            PreferenceStore::Batch inner(store);
            store.SetInt("Point", 300);
        }
        EXPECT_EQ(commits, std::vector<size_t>{1}) << "an inner batch commits nothing by itself";
        store.SetString("HeartRecord", "{}");
        EXPECT_EQ(store.GetInt("Level"), 2) << "reads see the batch's values at once";
    }
    { PreferenceStore::Batch empty(store); }
    EXPECT_EQ(commits, (std::vector<size_t>{1, 3})) << "an empty batch commits nothing";
    EXPECT_EQ(store.BatchDepth(), 0);
}

// --- the SQLite file ---------------------------------------------------------------------------

TEST(SqlitePreferenceStore, AnUnreadableRowIsSetAsideAndTheRestKept) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite";
    {
        auto store = OpenOrFail(file);
        store->SetInt("Level", 7);
        store->SetInt("Point", 420);
    }
    // SQLite accepts both rows, so the store has to find the faults while loading. The first has
    // text where the int belongs; the second holds 99999999999, which fits SQLite's 64-bit integer
    // but not an int, whose maximum is 2147483647.
    RunSql(file,
           "INSERT INTO prefs VALUES ('Count', 0, NULL, 'not a number');"
           "INSERT INTO prefs VALUES ('StartCells', 0, 99999999999, NULL);");
    {
        ScopedLogCapture log;
        auto store = OpenOrFail(file);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->GetInt("Level"), 7);
        EXPECT_EQ(store->GetInt("Point"), 420);
        EXPECT_FALSE(store->HasKey("Count"));
        EXPECT_FALSE(store->HasKey("StartCells"));
        // One error for each bad row and no more, so the set_aside text looked for below must be
        // part of one of these two lines.
        EXPECT_EQ(log.Count(LogLevel::Error), 2u);
        EXPECT_TRUE(
            log.Contains(LogLevel::Error, "'Count' cannot be read (the value does not match its kind)"));
        EXPECT_TRUE(
            log.Contains(LogLevel::Error, "'StartCells' cannot be read (int 99999999999 is out of range)"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "set_aside"));
        // Bad rows alone do not condemn the file: the good values stay in use and the file is not
        // moved.
        EXPECT_FALSE(fs::exists(dir.Path() / "prefs.sqlite.damaged-1"));
    }
    // Set aside for good: the next start is quiet, and the rows are kept with their reason.
    ScopedLogCapture log;
    auto store = OpenOrFail(file);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_EQ(store->GetInt("Level"), 7);
    // Closed first so that the separate connection below reads what was really left in the file.
    store.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT key, reason FROM set_aside ORDER BY key", -1, &rows, nullptr),
              SQLITE_OK);
    std::vector<std::string> kept;
    // The pointers from sqlite3_column_text are valid only until the next step or finalize, so
    // each row is copied into a string at once.
    while (sqlite3_step(rows) == SQLITE_ROW) {
        kept.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0))) + ": " +
                       reinterpret_cast<const char*>(sqlite3_column_text(rows, 1)));
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    EXPECT_EQ(kept, (std::vector<std::string>{"Count: the value does not match its kind",
                                              "StartCells: int 99999999999 is out of range"}));
}

TEST(SqlitePreferenceStore, EmptyAndReadOnlyStoresAreReported) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite";
    // SQLite takes a zero-byte file for a new, empty database and reports nothing, so the warning
    // about lost progress has to come from the store.
    WriteBytes(file, "");
    {
        ScopedLogCapture log;
        auto store = OpenOrFail(file);
        ASSERT_NE(store, nullptr);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "is empty (zero bytes); starting with fresh progress"));
        store->SetInt("Level", 3);
    }
    // Read-only: the values are there, writes are refused, and only the opening says so.
    ScopedLogCapture log;
    std::string error;
    // Read-only mode is asked for here, so neither the opening nor the two refused writes count as
    // errors. Further down, a store that wanted to write but finds a protected file does log an
    // error, and still opens with its values.
    auto store = SqlitePreferenceStore::Open(file, &error, 50ms, SqlitePreferenceStore::Mode::ReadOnly);
    ASSERT_NE(store, nullptr) << error;
    EXPECT_TRUE(store->IsReadOnly());
    EXPECT_EQ(store->GetInt("Level"), 3);
    EXPECT_FALSE(store->SetInt("Level", 4));
    EXPECT_FALSE(store->SetInt("Level", 5));
    EXPECT_EQ(store->GetInt("Level"), 3);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    if (::geteuid() != 0) {
        // A file the player may not write (root may write anything, so this part needs a user).
        fs::permissions(file, fs::perms::owner_read);
        auto readOnly = OpenOrFail(file);
        ASSERT_NE(readOnly, nullptr);
        EXPECT_TRUE(readOnly->IsReadOnly());
        EXPECT_TRUE(log.Contains(LogLevel::Error, "is read-only"));
        // Write permission is put back so that the file is left as the earlier steps made it.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(SqlitePreferenceStore::Open(dir.Path() / "none.sqlite", &error, 50ms,
                                          SqlitePreferenceStore::Mode::ReadOnly),
              nullptr);
    EXPECT_FALSE(fs::exists(dir.Path() / "none.sqlite")) << "read-only never creates";
}

TEST(SqlitePreferenceStore, ValuesSurviveClosingAndReopening) {
    TempDir dir;
    const fs::path file = dir.Path() / "nested" / "deeper" / "prefs.sqlite";  // directories made on open
    // Pasted into a statement, this text would close the string literal and drop the table. It is
    // used as both key and value, so neither may reach the SQL as plain text.
    const std::string injection = "'); DROP TABLE prefs; --";
    // The length is given because the constructor would otherwise stop at the NUL and store just
    // "a". The HasKey("a") check after reopening catches the same cut made anywhere in the store.
    const std::string withNul("a\0b", 3);
    // Far larger than a 4096-byte database page, so the value has to be spread over many pages and
    // put together again.
    const std::string big(100'000, 'x');
    {
        auto store = OpenOrFail(file);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->Path(), file);
        store->SetInt("min", INT_MIN);
        store->SetInt("max", INT_MAX);
        store->SetString("", "empty key");
        store->SetString(injection, injection);
        store->SetString("ключ", "значение");
        store->SetString(withNul, withNul);
        store->SetString("big", big);
        store->SetString("empty", "");
        store->SetString("swap", "text first");
        store->SetInt("swap", 99);
        store->SetInt("back", 1);
        store->SetString("back", "then text");
    }
    auto store = OpenOrFail(file);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("min"), INT_MIN);
    EXPECT_EQ(store->GetInt("max"), INT_MAX);
    EXPECT_EQ(store->GetString(""), "empty key");
    EXPECT_EQ(store->GetString(injection), injection);
    EXPECT_EQ(store->GetString("ключ"), "значение");
    EXPECT_EQ(store->GetString(withNul), withNul);
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_EQ(store->GetString("big"), big);
    EXPECT_EQ(store->GetString("empty"), "");
    EXPECT_EQ(store->GetInt("swap"), 99);
    EXPECT_EQ(store->GetString("swap"), std::nullopt);
    EXPECT_EQ(store->GetString("back"), "then text");
    EXPECT_EQ(store->GetInt("back"), std::nullopt);
}

TEST(SqlitePreferenceStore, DamagedFileIsReportedMovedAsideAndReplaced) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
    };
    // A fixed seed gives the same noise on every run, so a failure can be repeated. Unsigned
    // arithmetic wraps without undefined behaviour, and the top byte is taken because the low bits
    // of such a generator repeat after short cycles.
    const auto garbage = [](size_t size) {
        std::string bytes(size, '\0');
        uint32_t x = 12345;
        for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
        return bytes;
    };
    const Case cases[] = {
        {"a few bytes of text", [](const fs::path& f) { WriteBytes(f, "hello, world"); }},
        {"8 KiB of noise", [&](const fs::path& f) { WriteBytes(f, garbage(8192)); }},
        {"another program's database",
         [](const fs::path& f) { RunSql(f, "CREATE TABLE scores (player TEXT, points INTEGER);"); }},
        {"prefs table with other columns",
         [](const fs::path& f) {
             // The table has the expected name but lacks columns such as int_value, so looking for
             // the name alone would accept it.
             RunSql(f, "CREATE TABLE prefs (key TEXT PRIMARY KEY, value); PRAGMA user_version=1;");
         }},
        {"overwritten table page",
         [&](const fs::path& f) {
             {
                 // The store is closed by the inner scope before the bytes are read. Closing the
                 // last connection brings any write-ahead log into the main file; without that the
                 // pages on disk could still be the old ones.
                 auto store = SqlitePreferenceStore::Open(f);
                 for (int i = 0; i < 50; ++i) store->SetInt("key" + std::to_string(i), i);
             }
             std::string bytes = ReadBytes(f);
             // Makes sure that two full pages of 4096 bytes exist, so the replacement below
             // overwrites a page instead of extending the file.
             ASSERT_GE(bytes.size(), 8192u);
             // Pages are numbered from 1, so page 2 starts at offset 4096. Page 1, with the header
             // and schema, stays intact: the file still looks like a database, and the damage
             // shows only when the table is read.
             bytes.replace(4096, 4096, garbage(4096));  // page 2: the root of the prefs table
             WriteBytes(f, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir.Path() / "prefs.sqlite";
        c.damage(file);
        // Taken before the store opens the file, because opening moves it; these bytes are the
        // reference for the copy set aside.
        const std::string damagedBytes = ReadBytes(file);

        ScopedLogCapture log;
        auto store = OpenOrFail(file);
        ASSERT_NE(store, nullptr);
        EXPECT_TRUE(log.Contains(LogLevel::Error, file.string()))
            << (log.Lines().empty() ? "" : log.Lines()[0].text);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "damaged"));

        const fs::path aside = dir.Path() / "prefs.sqlite.damaged-1";
        ASSERT_TRUE(fs::exists(aside));
        EXPECT_EQ(ReadBytes(aside), damagedBytes);  // kept exactly as found

        EXPECT_FALSE(store->HasKey("coins"));
        EXPECT_TRUE(store->SetInt("coins", 3));
        store.reset();

        // The fresh file is healthy: it reopens quietly with the new value.
        log.Clear();
        store = OpenOrFail(file);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->GetInt("coins"), 3);
        EXPECT_EQ(log.Count(LogLevel::Error), 0u);
        // A second copy would mean that the replacement file had itself been taken for damaged.
        EXPECT_FALSE(fs::exists(dir.Path() / "prefs.sqlite.damaged-2"));
    }
}

TEST(SqlitePreferenceStore, EarlierDamagedCopiesAreNeverOverwritten) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite";
    WriteBytes(dir.Path() / "prefs.sqlite.damaged-1", "first");
    WriteBytes(dir.Path() / "prefs.sqlite.damaged-2", "second");
    // With suffixes 1 and 2 already in use, the new damaged file has to take 3, and the log must
    // name that one.
    WriteBytes(file, "third, not a database either");
    ScopedLogCapture log;
    auto store = OpenOrFail(file);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(ReadBytes(dir.Path() / "prefs.sqlite.damaged-1"), "first");
    EXPECT_EQ(ReadBytes(dir.Path() / "prefs.sqlite.damaged-2"), "second");
    EXPECT_EQ(ReadBytes(dir.Path() / "prefs.sqlite.damaged-3"), "third, not a database either");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "prefs.sqlite.damaged-3"));
}

// Holds an exclusive lock on the file through a second connection, as another process might.
class ExclusiveLock {
public:
    // A constructor cannot return a result, so success is kept in a flag. Tests assert Held()
    // first, since without the lock they would prove nothing.
    explicit ExclusiveLock(const fs::path& file) {
        sqlite3_open(file.c_str(), &m_db);
        m_ok = sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The transaction wrote nothing, so the rollback only releases the lock. If BEGIN failed, the
    // rollback fails too and its result is ignored; the handle still has to be closed.
    ~ExclusiveLock() {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    bool Held() const { return m_ok; }

private:
    sqlite3* m_db = nullptr;
    bool m_ok = false;
};

// The triggers are stored in the file and so apply to the store's own connection as well. Both
// insert and update are covered, so the test does not depend on which one the store uses.
// RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so the earlier
// write in the same batch has to be rolled back by the store.
TEST(SqlitePreferenceStore, ABatchReachesTheDiskWholeOrNotAtAll) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite";
    {
        auto store = OpenOrFail(file);
        store->SetInt("Level", 4);
        store->SetInt("Point", 100);
    }
    // A write of "Point" above 1000 fails inside the file, as a full disk would.
    RunSql(
        file,
        "CREATE TRIGGER refuse_insert BEFORE INSERT ON prefs WHEN NEW.key = 'Point' AND NEW.int_value > 1000 "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
        "CREATE TRIGGER refuse_update BEFORE UPDATE ON prefs WHEN NEW.key = 'Point' AND NEW.int_value > 1000 "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    auto store = OpenOrFail(file);
    ASSERT_NE(store, nullptr);
    {
        // Commit is not called here; the batch commits when it goes out of scope. Its Point of 183
        // is below the trigger's limit, which gives the later failure a known state to return to.
        PreferenceStore::Batch victory(*store);
        store->SetInt("Level", 5);
        store->SetInt("Point", 183);
    }
    {
        // Declared before the batch so that it is still listening when the batch is destroyed.
        ScopedLogCapture log;
        PreferenceStore::Batch victory(*store);
        // Accepted for now, as nothing has failed yet. The Point of 5000 then trips the trigger,
        // which dooms the whole batch, this value included.
        EXPECT_TRUE(store->SetInt("Level", 6));
        EXPECT_FALSE(store->SetInt("Point", 5000));
        EXPECT_FALSE(store->SetInt("Count", 9)) << "a failed batch refuses the rest of its writes";
        EXPECT_FALSE(victory.Commit());
        EXPECT_TRUE(log.Contains(LogLevel::Error, "disk full"));
    }
    // Memory was put back with the disk: the half-written victory is gone from both.
    EXPECT_EQ(store->GetInt("Level"), 5);
    EXPECT_EQ(store->GetInt("Point"), 183);
    EXPECT_FALSE(store->HasKey("Count"));
    EXPECT_TRUE(store->SetInt("Count", 9)) << "the next batch starts afresh";
    store.reset();
    // Reopening reads the file afresh, so these checks cover the disk where the ones above covered
    // memory.
    store = OpenOrFail(file);
    EXPECT_EQ(store->GetInt("Level"), 5);
    EXPECT_EQ(store->GetInt("Point"), 183);
    EXPECT_EQ(store->GetInt("Count"), 9);
}

TEST(SqlitePreferenceStore, FailedWriteKeepsMemoryAndDiskInStep) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite";
    auto store = OpenOrFail(file);
    ASSERT_NE(store, nullptr);
    store->SetInt("coins", 5);
    int heard = 0;
    store->SetWriteListener([&](const std::string&, const PreferenceValue&) { ++heard; });
    {
        // The lock is held by another connection, so the store can still answer from the values it
        // has but cannot write.
        ExclusiveLock lock(file);
        ASSERT_TRUE(lock.Held());
        ScopedLogCapture log;
        EXPECT_FALSE(store->SetInt("coins", 6));
        EXPECT_FALSE(store->SetString("name", "Blob"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, file.string()));
        // One error for each refused write, so a failed save is neither silent nor reported twice.
        EXPECT_EQ(log.Count(LogLevel::Error), 2u);
        EXPECT_EQ(store->GetInt("coins"), 5);
        EXPECT_FALSE(store->HasKey("name"));
        EXPECT_EQ(heard, 0);
    }
    // Once the lock is gone writes go through again, and the disk never saw the failed ones.
    EXPECT_TRUE(store->SetInt("level", 2));
    // The listener was silent for both refused writes and hears this first stored one, so the
    // count is 1.
    EXPECT_EQ(heard, 1);
    store.reset();
    store = OpenOrFail(file);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("coins"), 5);
    EXPECT_FALSE(store->HasKey("name"));
    EXPECT_EQ(store->GetInt("level"), 2);
}

TEST(SqlitePreferenceStore, LockedFileIsNotMistakenForDamage) {
    TempDir dir;
    const fs::path file = dir.Path() / "prefs.sqlite";
    // The temporary store is destroyed at the end of this statement, so its connection is closed
    // before the lock is taken.
    OpenOrFail(file)->SetInt("coins", 5);
    {
        // The write-ahead log lets a reader in while another connection writes; either way the
        // file is read as it is and never moved aside.
        ExclusiveLock lock(file);
        ASSERT_TRUE(lock.Held());
        ScopedLogCapture log;
        std::string error;
        auto during = SqlitePreferenceStore::Open(file, &error, 50ms);
        // Both outcomes are allowed, depending on whether the reader gets in. What must hold is
        // that an opened store shows the real value and a refused one gives a reason.
        if (during) {
            EXPECT_EQ(during->GetInt("coins"), 5);
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_TRUE(log.Contains(LogLevel::Error, file.string()));
        }
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "prefs.sqlite.damaged-1"));
    auto store = OpenOrFail(file);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("coins"), 5);
}

TEST(SqlitePreferenceStore, UnusablePathGivesNoStoreAndAReason) {
    TempDir dir;
    WriteBytes(dir.Path() / "plain-file", "x");
    // Both paths fail for reasons that have nothing to do with the content of a preferences file,
    // so there is nothing to set aside or replace.
    const fs::path cases[] = {
        dir.Path(),                                  // a directory, not a file
        dir.Path() / "plain-file" / "prefs.sqlite",  // parent is a file
    };
    for (const fs::path& file : cases) {
        SCOPED_TRACE(file.string());
        ScopedLogCapture log;
        std::string error;
        EXPECT_EQ(SqlitePreferenceStore::Open(file, &error, 50ms), nullptr);
        EXPECT_FALSE(error.empty());
        // The reason goes to the caller and to the log, and the log gets it exactly once.
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    }
    EXPECT_EQ(ReadBytes(dir.Path() / "plain-file"), "x");
}

// --- the snapshot store (the browser's local storage) ------------------------------------------

TEST(SnapshotPreferenceStore, ValuesSurviveClosingAndReopening) {
    auto state = std::make_shared<SlotState>();
    // Without escaping, this value would close its own string in the snapshot and slip in a Level
    // of 99. The check after reopening expects 3.
    const std::string quoted = "\"}, \"values\": {\"Level\": 99} \\";
    const std::string withNul("a\0b", 3);
    {
        auto store = OpenSnapshot(state);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(state->writes, 0);  // a first start writes nothing until a value changes
        EXPECT_TRUE(store->SetInt("Level", 3));
        EXPECT_TRUE(store->SetInt("Point", INT_MIN));
        EXPECT_TRUE(store->SetInt("Count", INT_MAX));
        EXPECT_TRUE(store->SetString("Items", "[1,0]"));
        EXPECT_TRUE(store->SetString("quoted", quoted));
        EXPECT_TRUE(store->SetString("nul", withNul));
        // Bytes outside ASCII in both key and value must come back unchanged.
        EXPECT_TRUE(store->SetString("Cell-\xc3\xa9", "\xe2\x9c\x93"));
        EXPECT_TRUE(store->SetString("empty", ""));
        EXPECT_TRUE(store->SetString("swap", "text first"));
        // The string under this key is replaced, so the snapshot must carry one value for it, the
        // int.
        EXPECT_TRUE(store->SetInt("swap", 5));
    }
    ScopedLogCapture log;
    auto store = OpenSnapshot(state);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("Level"), 3);
    EXPECT_EQ(store->GetInt("Point"), INT_MIN);
    EXPECT_EQ(store->GetInt("Count"), INT_MAX);
    EXPECT_EQ(store->GetString("Items"), "[1,0]");
    EXPECT_EQ(store->GetString("quoted"), quoted);
    EXPECT_EQ(store->GetString("nul"), withNul);
    EXPECT_EQ(store->GetString("Cell-\xc3\xa9"), "\xe2\x9c\x93");
    EXPECT_EQ(store->GetString("empty"), "");
    EXPECT_EQ(store->GetInt("swap"), 5);
    EXPECT_EQ(store->GetString("swap"), std::nullopt);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_TRUE(state->aside.empty());
}

TEST(SnapshotPreferenceStore, DamagedTextIsReportedSetAsideAndReplaced) {
    const std::string wrapped = R"({"format":"cellstorm-prefs","version":1,"values":)";
    // The snapshot is accepted or refused as a whole. Even the complete, well-formed text with
    // version 2 is set aside like damage, because a format this store does not know cannot be
    // rewritten without losing data.
    const std::pair<const char*, std::string> cases[] = {
        {"cut off mid-write", wrapped + R"({"Level":3,"Poi)"},
        {"not JSON at all", "hello, world"},
        {"a JSON array", "[1,2,3]"},
        {"another program's data", R"({"theme":"dark"})"},
        {"a later version", R"({"format":"cellstorm-prefs","version":2,"values":{}})"},
        {"values not an object", R"({"format":"cellstorm-prefs","version":1,"values":[]})"},
        {"a fraction", wrapped + R"({"Level":2.5})"},
        {"an int out of range", wrapped + R"({"Point":4294967296})"},
        {"a negative out of range", wrapped + R"({"Point":-2147483649})"},
        {"a bool", wrapped + R"({"Sound":true})"},
        {"a null", wrapped + R"({"Level":null})"},
        {"a nested object", wrapped + R"({"Items":{"a":1}})"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        // New state for each case, so the numbering of texts set aside starts again at 1.
        auto state = std::make_shared<SlotState>();
        state->text = text;
        ScopedLogCapture log;
        auto store = OpenSnapshot(state);
        ASSERT_NE(store, nullptr);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "memory-slot is damaged"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "memory-slot.damaged-1"));
        ASSERT_EQ(state->aside.size(), 1u);
        EXPECT_EQ(state->aside[0], text);  // kept exactly as found
        // Setting aside empties the slot, and opening does not fill it again; the next text
        // appears with the first write below.
        EXPECT_FALSE(state->text.has_value());
        // Nothing of the damaged text is read, not even the keys that were well formed.
        EXPECT_FALSE(store->HasKey("Level"));

        EXPECT_TRUE(store->SetInt("Level", 4));
        log.Clear();
        store = OpenSnapshot(state);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->GetInt("Level"), 4);
        EXPECT_EQ(log.Count(LogLevel::Error), 0u);
        // Still one copy, so the text written after the damage was accepted on reopening.
        EXPECT_EQ(state->aside.size(), 1u);
    }
}

TEST(SnapshotPreferenceStore, SlotFailuresNeverLoseTheStoredText) {
    auto state = std::make_shared<SlotState>();
    {
        auto store = OpenSnapshot(state);
        ASSERT_NE(store, nullptr);
        store->SetInt("Level", 2);
        int heard = 0;
        store->SetWriteListener([&](const std::string&, const PreferenceValue&) { ++heard; });
        // Set while the store is open, so the opening and the first write succeed and only the
        // later writes meet the failure.
        state->failWrite = true;
        ScopedLogCapture log;
        EXPECT_FALSE(store->SetInt("Level", 3));
        EXPECT_FALSE(store->SetString("Items", "[0]"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "could not write 'Level': quota exceeded"));
        EXPECT_EQ(store->GetInt("Level"), 2);  // memory stays with the slot
        EXPECT_FALSE(store->HasKey("Items"));
        EXPECT_EQ(heard, 0);
        state->failWrite = false;
    }
    // Copied while it still holds Level 2, so that it can be put back after the damaged text has
    // taken its place.
    const std::string stored = *state->text;

    // The text is intact and only the reading fails. Starting with an empty store here would let
    // its first write replace the player's values, so Open must return null.
    state->failRead = true;
    std::string error;
    EXPECT_EQ(SnapshotPreferenceStore::Open(std::make_unique<MemorySlot>(state), &error), nullptr);
    EXPECT_NE(error.find("the slot is locked"), std::string::npos);
    state->failRead = false;

    // A damaged text that cannot be set aside is left where it is, and no store is handed out
    // that would overwrite it.
    state->text = "{ damaged";
    state->failSetAside = true;
    EXPECT_EQ(SnapshotPreferenceStore::Open(std::make_unique<MemorySlot>(state), &error), nullptr);
    EXPECT_NE(error.find("cannot be set aside"), std::string::npos);
    // Unchanged text together with the empty list below shows that the refused attempt neither
    // removed nor copied anything.
    EXPECT_EQ(state->text, "{ damaged");
    EXPECT_TRUE(state->aside.empty());
    state->failSetAside = false;
    // With the flags cleared and the saved text back, the slot opens as usual, and Level is 2
    // because the refused write of 3 never reached it.
    state->text = stored;
    auto store = OpenSnapshot(state);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetInt("Level"), 2);
}

}  // namespace
}  // namespace engine
