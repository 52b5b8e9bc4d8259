#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sdk/attribution/EventLogAttribution.h"

namespace attribution {
namespace {

namespace fs = std::filesystem;

class EventLogAttributionTest : public testing::Test {
protected:
    EventLogAttributionTest() {
        // The process id separates test programs running at the same time, and the counter
        // separates tests within one program. The directory is removed but not created here, so a
        // test starts without one.
        static std::atomic<int> counter{0};
        m_dir = fs::temp_directory_path() /
                ("cellstorm-events-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(m_dir);
    }
    ~EventLogAttributionTest() override {
        std::error_code ec;
        // The overload with an error code is used because an exception leaving a destructor would
        // end the program.
        fs::remove_all(m_dir, ec);
    }

    // A file that can't be opened gives an empty list, so a missing log shows up as a wrong line
    // count.
    std::vector<std::string> ReadLines(const fs::path& file) const {
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path m_dir;
};

TEST_F(EventLogAttributionTest, AppendsOneSortedJsonLinePerEvent) {
    const fs::path file = m_dir / "data" / "events.jsonl";  // directories made as needed
    std::vector<std::string> errors;
    {
        EventLogAttribution sdk(file, [&](std::string_view message) { errors.emplace_back(message); });
        sdk.SendEvent("level_complete", {{"score", "120"}, {"level", "3"}});
        sdk.SendEvent("app_open", {});
        // Everything is on disk after each call, before the SDK goes away.
        EXPECT_EQ(ReadLines(file).size(), 2u);
    }
    {
        EventLogAttribution again(file);  // a second run appends
        // The line break in the name must be escaped in the JSON. A raw one would split the event
        // and make the line count below 4 instead of 3.
        again.SendEvent("quote\"and\nnewline", {{"emoji", "\xF0\x9F\x8E\x89"}, {"bad utf8", "\xff"}});
    }
    const auto lines = ReadLines(file);
    ASSERT_EQ(lines.size(), 3u);
    // The parameters were passed as score, then level, and are written in key order, which makes
    // the line predictable enough to compare as text.
    EXPECT_EQ(lines[0], R"({"name":"level_complete","parameters":{"level":"3","score":"120"}})");
    EXPECT_EQ(lines[1], R"({"name":"app_open","parameters":{}})");

    const auto third = nlohmann::json::parse(lines[2]);
    EXPECT_EQ(third["name"], "quote\"and\nnewline");
    EXPECT_EQ(third["parameters"]["emoji"], "\xF0\x9F\x8E\x89");
    // The single byte 0xFF is never valid UTF-8. It comes back as the three bytes of U+FFFD, the
    // replacement character.
    EXPECT_EQ(third["parameters"]["bad utf8"], "\xEF\xBF\xBD");  // replaced, not thrown on
    EXPECT_TRUE(errors.empty());
}

TEST_F(EventLogAttributionTest, KeepsEventsInMemoryAndTellsTheListener) {
    EventLogAttribution sdk;  // no file at all
    std::vector<SentEvent> heard;
    sdk.SetListener([&](const SentEvent& event) {
        heard.push_back(event);
        // Sends again from inside the outer SendEvent. The nested event has another name, so the
        // recursion stops after one level, and it must land between "first" and "second" in both
        // lists.
        if (event.name == "first") sdk.SendEvent("from listener", {});  // may send while being told
    });
    sdk.SendEvent("first", {{"k", "v"}});
    sdk.SendEvent("second", {});

    const std::vector<SentEvent> expected = {{"first", {{"k", "v"}}}, {"from listener", {}}, {"second", {}}};
    EXPECT_EQ(sdk.Events(), expected);
    EXPECT_EQ(heard, expected);

    sdk.Clear();
    EXPECT_TRUE(sdk.Events().empty());
    sdk.SendEvent("third", {});
    EXPECT_EQ(sdk.Events().size(), 1u);
}

TEST_F(EventLogAttributionTest, UnwritableFileIsReportedOnceAndEventsStillKept) {
    // A directory with this name can't be opened for writing, which forces the failure without
    // relying on file permissions.
    fs::create_directories(m_dir / "events.jsonl");  // a directory where the file should be
    std::vector<std::string> errors;
    EventLogAttribution sdk(m_dir / "events.jsonl",
                            [&](std::string_view message) { errors.emplace_back(message); });
    sdk.SendEvent("a", {});
    sdk.SendEvent("b", {});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("events.jsonl"), std::string::npos);
    EXPECT_EQ(sdk.Events().size(), 2u);
}

TEST_F(EventLogAttributionTest, WriteFailureIsReportedOnce) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
    std::vector<std::string> errors;
    // On Linux this device opens normally but fails writes as if the disk were full, so the error
    // arises when writing and not when opening as in the test above.
    EventLogAttribution sdk(fs::path("/dev/full"),
                            [&](std::string_view message) { errors.emplace_back(message); });
    sdk.SendEvent("a", {});
    sdk.SendEvent("b", {});
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(sdk.Events().size(), 2u);
}

}  // namespace
TEST_F(EventLogAttributionTest, LongSessionsKeepTheLatestEventsAndRotateTheFile) {
    const fs::path file = m_dir / "events.jsonl";
    std::vector<std::string> errors;
    const std::string padding(100, 'x');
    {
        // A small limit so a few hundred events rotate the file more than once.
        EventLogAttribution sdk(file, [&](std::string_view m) { errors.emplace_back(m); }, 4000);
        // With the padding, one line is about 140 bytes, so a 4000-byte file holds about 28 events
        // and 1000 events rotate it many times.
        for (int i = 0; i < 1000; ++i) sdk.SendEvent(fmt::format("e{}", i), {{"pad", padding}});
        ASSERT_EQ(sdk.Events().size(), EventLogAttribution::kKeptEvents);
        // With N events kept of the 1000 sent, the oldest left is e(1000 - N), so the list must
        // drop from the front.
        EXPECT_EQ(sdk.Events().front().name, fmt::format("e{}", 1000 - EventLogAttribution::kKeptEvents));
        EXPECT_EQ(sdk.Events().back().name, "e999");
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_LT(fs::file_size(file), 4000u);
    // The bound is 200 bytes looser than the limit, which leaves room for one more line of about
    // 140 bytes.
    EXPECT_LT(fs::file_size(fs::path(file.string() + ".1")), 4200u);
    // The current file ends with the latest event; the rotated one holds the events just before.
    const auto current = ReadLines(file);
    const auto older = ReadLines(fs::path(file.string() + ".1"));
    ASSERT_FALSE(current.empty());
    ASSERT_FALSE(older.empty());
    EXPECT_EQ(nlohmann::json::parse(current.back())["name"], "e999");
    // Cutting off the leading "e" leaves the event number. The last number in the rotated file and
    // the first in the current one must be neighbours, so no event was lost or written twice at
    // the change of files.
    const int lastOlder = std::stoi(nlohmann::json::parse(older.back())["name"].get<std::string>().substr(1));
    const int firstCurrent = std::stoi(nlohmann::json::parse(current.front())["name"].get<std::string>().substr(1));
    EXPECT_EQ(lastOlder + 1, firstCurrent);
}

}  // namespace attribution
