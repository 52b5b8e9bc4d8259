// How the game treats its data directory: one game at a time, and progress that no play can
// produce corrected on load.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>

#include "app/common/GameSession.h"
#include "engine/core/World.h"
#include "engine/platform/ScopedLogCapture.h"
#include "engine/platform/SqlitePreferenceStore.h"
#include "game/progress/GameData.h"

namespace cellstorm::app {
namespace {

namespace fs = std::filesystem;

// Gives each test its own data directory under the temporary folder. The process id separates test
// processes running at the same time, and the counter separates tests within one process.
class SavesTest : public ::testing::Test {
protected:
    SavesTest() {
        static std::atomic<int> counter{0};
        dir = fs::temp_directory_path() /
              ("cellstorm-saves-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // A killed run with the same process id may have left saves here, and they would be loaded
        // as progress.
        fs::remove_all(dir);
        options.dataDir = dir;
    }
    ~SavesTest() override {
        // GameData is read through static functions, so its values are reset to keep them from
        // reaching the next test.
        GameData::ResetForTests();
        std::error_code ec;
        // The error_code form does not report failures by throwing, which in a destructor would
        // end the process.
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    Options options;
};

// Both sessions stay alive to the end, so the first still holds the directory while the second
// starts. They share one process, which is why the message names this test's own id. The second
// start succeeds and reads the saved 50, but its write of 999 returns false and the first still
// sees 50.
TEST_F(SavesTest, ASecondGameOnTheSameDataDirectoryPlaysWithoutSaving) {
    engine::ScopedLogCapture log;
    std::string error;
    GameSession first;
    ASSERT_TRUE(first.Start(options, true, error)) << error;
    ASSERT_TRUE(first.World().GetStore().SetInt("Point", 50));

    GameSession second;
    ASSERT_TRUE(second.Start(options, true, error)) << error;
    EXPECT_TRUE(log.Contains(
        engine::LogLevel::Error,
        "is in use by another game (process " + std::to_string(::getpid()) + "); playing without saving"));
    EXPECT_EQ(second.World().GetStore().GetInt("Point"), 50) << "it shows the saved progress";
    EXPECT_FALSE(second.World().GetStore().SetInt("Point", 999));
    EXPECT_EQ(first.World().GetStore().GetInt("Point"), 50);
}

// The number put in the store under a key, and the number the game must report after loading it.
struct StoredValue {
    const char* key;
    int stored;
    int loaded;
};

// Level is raised to at least 1, Point and Count to at least 0, and StartCells is held between 1
// and 10000. The last two rows are valid and must come through unchanged.
TEST_F(SavesTest, StoredProgressNoPlayProducesIsCorrectedAndLogged) {
    const StoredValue cases[] = {
        {"Level", 0, 1},
        {"Level", INT_MIN, 1},
        {"Point", -2147483563, 0},
        {"Count", -1, 0},
        {"StartCells", 0, 1},
        {"StartCells", -5, 1},
        {"StartCells", INT_MAX, 10000},
        {"Point", INT_MAX, INT_MAX},
        {"Level", 12, 12},
    };
    for (const StoredValue& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        // Starts each case from an empty directory, so the only stored value is the one under
        // test.
        fs::remove_all(dir);
        {
            // The store lives only in this inner block, so it is released before the session opens
            // the same directory.
            auto store =
                engine::SqlitePreferenceStore::Open(dir / engine::SqlitePreferenceStore::kDefaultFileName);
            ASSERT_NE(store, nullptr);
            store->SetInt(c.key, c.stored);
        }
        GameData::ResetForTests();
        engine::ScopedLogCapture log;
        GameSession session;
        std::string error;
        ASSERT_TRUE(session.Start(options, true, error)) << error;
        // Any key other than the first three falls through to StartCells, so a new key in the
        // table needs a branch here.
        const int loaded = std::string(c.key) == "Level"   ? GameData::Level()
                           : std::string(c.key) == "Point" ? GameData::Point()
                           : std::string(c.key) == "Count" ? GameData::Count()
                                                           : GameData::StartCells();
        EXPECT_EQ(loaded, c.loaded);
        const std::string correction = "progress: stored \"" + std::string(c.key) + "\" is " +
                                       std::to_string(c.stored) + "; using " + std::to_string(c.loaded);
        // Checks both directions: a changed value must be logged and an unchanged one must not.
        // Level stored as 0 expects: progress: stored "Level" is 0; using 1.
        EXPECT_EQ(log.Contains(engine::LogLevel::Warning, correction), c.stored != c.loaded);
    }
}

}  // namespace
}  // namespace cellstorm::app
