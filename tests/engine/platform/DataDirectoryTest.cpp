/*
 * Checks how the data directory is chosen and that a directory has one lock holder at a time. The
 * choice is tested first with plain optional strings, then through the process environment, which
 * the test changes and puts back. The lock is tested on a temporary directory named after the
 * process id.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/platform/DataDirectory.h"
#include "engine/platform/DataDirectoryLock.h"

namespace engine {
namespace {

TEST(DataDirectory, PrefersXdgDataHomeThenHome) {
    struct Case {
        std::optional<std::string_view> xdg;
        std::optional<std::string_view> home;
        std::string expected;
    };
    const Case cases[] = {
        {"/data/xdg", "/home/ana", "/data/xdg/cellstorm"},
        {"", "/home/ana", "/home/ana/.local/share/cellstorm"},
        {std::nullopt, "/home/ana", "/home/ana/.local/share/cellstorm"},
        {std::nullopt, std::nullopt, "./cellstorm"},
        {"", "", "./cellstorm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataDirectoryFor(c.xdg, c.home).string(), c.expected);
    }
}

TEST(DataDirectory, DefaultReadsTheEnvironment) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied into a string because setenv may overwrite or free the memory that getenv returned.
    const std::optional<std::string> savedXdg = oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;

    setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ(DefaultDataDirectory().string(), "/tmp/xdg-test/cellstorm");
    setenv("XDG_DATA_HOME", "", 1);
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        EXPECT_EQ(DefaultDataDirectory(), std::filesystem::path(home) / ".local/share/cellstorm");
    }

    if (savedXdg) {
        setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

TEST(DataDirectoryLock, OneHolderAtATimeAndTheSecondIsToldWho) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("cellstorm-lock-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::string problem;
    // The directory does not exist yet, so Acquire has to create it. Both attempts come from this
    // one process, so the lock must refuse a second holder even there, and the process id it
    // reports is the test's own.
    auto first = DataDirectoryLock::Acquire(dir / "made", problem);
    ASSERT_NE(first, nullptr) << problem;
    EXPECT_EQ(DataDirectoryLock::Acquire(dir / "made", problem), nullptr);
    EXPECT_EQ(problem, "another game (process " + std::to_string(::getpid()) + ")");
    first.reset();
    EXPECT_NE(DataDirectoryLock::Acquire(dir / "made", problem), nullptr) << "released with its holder";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine
