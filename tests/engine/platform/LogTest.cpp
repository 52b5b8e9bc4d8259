/*
 * Checks that a log line reaches the registered listeners and, when the switch and minimum level
 * allow it, the console on stderr. Listeners and console settings belong to Log as a whole, so a
 * change left behind by one test would affect the next; the fixture restores the console settings,
 * and a capture stops listening when its scope ends. The listener tests turn the console off and
 * look only at what was heard.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/Log.h"
#include "engine/platform/ScopedLogCapture.h"

namespace engine {
namespace {

// Puts the console sink back the way the test found it.
class LogTest : public testing::Test {
protected:
    void SetUp() override {
        m_consoleEnabled = Log::IsConsoleEnabled();
        m_consoleMinimum = Log::ConsoleMinimumLevel();
    }
    void TearDown() override {
        Log::SetConsoleEnabled(m_consoleEnabled);
        Log::SetConsoleMinimumLevel(m_consoleMinimum);
    }

private:
    bool m_consoleEnabled = true;
    LogLevel m_consoleMinimum = LogLevel::Info;
};

TEST_F(LogTest, CaptureCollectsFormattedLinesWithTheirLevels) {
    Log::SetConsoleEnabled(false);
    ScopedLogCapture capture;
    Log::Debug("spawned {} cells", 12);
    Log::Info("level {} of {}", 3, "forest");
    Log::Warning("{:.1f} ms frame", 40.25);
    Log::Error("no {}", "track");
    // Write takes finished text and does no formatting, so the braces reach the listener
    // unchanged.
    Log::Write(LogLevel::Info, "braces {} stay as written");

    ASSERT_EQ(capture.Lines().size(), 5u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Debug);
    EXPECT_EQ(capture.Lines()[0].text, "spawned 12 cells");
    EXPECT_EQ(capture.Lines()[1].text, "level 3 of forest");
    // 40.25 is exact in binary and lies midway between 40.2 and 40.3; the tie goes to the even
    // digit, which gives 40.2.
    EXPECT_EQ(capture.Lines()[2].text, "40.2 ms frame");
    EXPECT_EQ(capture.Lines()[3].level, LogLevel::Error);
    EXPECT_EQ(capture.Lines()[4].text, "braces {} stay as written");

    EXPECT_TRUE(capture.Contains("of forest"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "track"));
    // Level and text must match on the same line: "track" was logged, but as an error.
    EXPECT_FALSE(capture.Contains(LogLevel::Warning, "track"));
    EXPECT_FALSE(capture.Contains("desert"));
    EXPECT_EQ(capture.Count(LogLevel::Info), 2u);

    capture.Clear();
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(LogTest, CapturesNestAndStopAtTheEndOfTheirScope) {
    Log::SetConsoleEnabled(false);
    ScopedLogCapture outer;
    {
        ScopedLogCapture inner(LogLevel::Warning);
        Log::Info("quiet");
        Log::Warning("loud");
        EXPECT_EQ(inner.Lines().size(), 1u);
        EXPECT_TRUE(inner.Contains("loud"));
    }
    // The inner capture is gone; writing must not reach it (the sanitizer build would catch that).
    Log::Info("after");
    // The outer capture holds "quiet", "loud" and "after", so the inner one's higher minimum
    // filtered only its own lines.
    ASSERT_EQ(outer.Lines().size(), 3u);
    EXPECT_EQ(outer.Lines()[2].text, "after");
}

TEST_F(LogTest, ListenersMayChangeTheListWhileBeingCalled) {
    Log::SetConsoleEnabled(false);
    std::vector<std::string> calls;
    LogListenerId selfRemoving = 0, victim = 0, added = 0;

    // The id is captured by reference because it is not known until AddListener returns. After
    // removing itself the callback still uses its captures, so Log has to keep the callable alive
    // until the call ends.
    selfRemoving = Log::AddListener([&](LogLevel, std::string_view text) {
        calls.push_back("self:" + std::string(text));
        Log::RemoveListener(selfRemoving);  // destroys this very callback's registration
        Log::RemoveListener(victim);        // and one that has not been called yet for this line
        added = Log::AddListener(
            [&](LogLevel, std::string_view t) { calls.push_back("added:" + std::string(t)); });
    });
    victim = Log::AddListener(
        [&](LogLevel, std::string_view text) { calls.push_back("victim:" + std::string(text)); });
    const LogListenerId steady = Log::AddListener(
        [&](LogLevel, std::string_view text) { calls.push_back("steady:" + std::string(text)); });

    // During "one" the first listener runs, removes itself and the victim, and adds a new
    // listener. The victim is then skipped, the steady listener still hears the line, and the new
    // one has to wait for "two".
    Log::Info("one");
    Log::Info("two");
    Log::RemoveListener(steady);
    Log::RemoveListener(added);
    Log::RemoveListener(added);  // twice is harmless
    Log::Info("three");

    const std::vector<std::string> expected = {"self:one", "steady:one", "steady:two", "added:two"};
    EXPECT_EQ(calls, expected);
}

TEST_F(LogTest, ListenerThatLogsDoesNotRecurseForever) {
    Log::SetConsoleEnabled(false);
    int calls = 0;
    const LogListenerId echo = Log::AddListener([&](LogLevel, std::string_view text) {
        ++calls;
        Log::Info("echo of {}", text);
    });
    Log::Info("start");
    Log::RemoveListener(echo);
    // Each echo is itself a log line and calls the listener again. More than one call shows that
    // nested lines are delivered, and fewer than ten that the nesting is cut off; the exact depth
    // is left open.
    EXPECT_GT(calls, 1);
    EXPECT_LT(calls, 10);
}

TEST_F(LogTest, ConsoleSinkHonoursSwitchAndMinimumLevel) {
    struct Case {
        bool enabled;
        LogLevel minimum;
        LogLevel level;
        std::string expected;
    };
    const Case cases[] = {
        {true, LogLevel::Info, LogLevel::Warning, "[warning] disk low\n"},
        {true, LogLevel::Info, LogLevel::Info, "[info] disk low\n"},
        {true, LogLevel::Info, LogLevel::Debug, ""},
        {true, LogLevel::Debug, LogLevel::Debug, "[debug] disk low\n"},
        {true, LogLevel::Error, LogLevel::Warning, ""},
        {false, LogLevel::Debug, LogLevel::Error, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Log::SetConsoleEnabled(c.enabled);
        Log::SetConsoleMinimumLevel(c.minimum);
        ScopedLogCapture capture;  // listeners hear every line whatever the console does
        // GoogleTest allows one stderr capture at a time, so each start must be paired with the
        // read below before the next case begins.
        testing::internal::CaptureStderr();
        Log::Write(c.level, "disk low");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
        EXPECT_EQ(capture.Lines().size(), 1u);
    }
}

}  // namespace
}  // namespace engine
