// The headless runner as the executable runs it: flags parsed by the same code, a whole bot run
// into a trace file, and the failures a command line can cause.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/Options.h"
#include "app/headless/HeadlessRunner.h"

using namespace cellstorm::app;

namespace {

std::filesystem::path Fresh(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("cellstorm_headless_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Options Parse(std::vector<std::string> args) {
    std::string error;
    auto options = ParseOptions(args, error);
    EXPECT_TRUE(options.has_value()) << error;
    return options.value_or(Options{});
}

// One bot run of a level with its own data directory and a fixed wall clock, as a process of its
// own (the game keeps progress in process-wide state, as the executable may); returns the trace.
std::string BotTrace(const std::string& name, int seed) {
    const auto dir = Fresh(name);
    Options o = Parse({"--headless", "--bot", "--levels", "1", "--seed", std::to_string(seed), "--data-dir",
                       (dir / "data").string(), "--trace", (dir / "trace.jsonl").string(), "--clock-start",
                       "06/01/2025 10:00:00"});
    EXPECT_EXIT(std::exit(RunHeadless(o)), testing::ExitedWithCode(0), "");
    return ReadAll(dir / "trace.jsonl");
}

TEST(HeadlessRun, TheSameSeedWritesTheSameTraceByteForByteAndAnotherSeedDoesNot) {
    const std::string a = BotTrace("seed1a", 1);
    const std::string b = BotTrace("seed1b", 1);
    const std::string c = BotTrace("seed2", 2);
    ASSERT_THAT(a, testing::HasSubstr("\"kind\":\"level\",\"number\":1"))
        << "the run played its level to the end";
    EXPECT_TRUE(a == b) << "two runs of seed 1 differ";
    EXPECT_FALSE(a == c) << "seeds 1 and 2 gave the same trace";
}

TEST(HeadlessRun, TheExampleLinesOfTheTraceDocumentAreWhatARunWrites) {
    // docs/trace.md shows the first lines of `--bot --levels 1 --seed 1`.
    std::ifstream doc(std::filesystem::path(CELLSTORM_SOURCE_DIR) / "docs" / "trace.md");
    ASSERT_TRUE(doc) << "docs/trace.md";
    std::vector<std::string> examples;
    bool inBlock = false;
    for (std::string line; std::getline(doc, line);) {
        if (line.rfind("```", 0) == 0) {
            inBlock = !inBlock;
        } else if (inBlock && line.rfind("{\"frame\"", 0) == 0) {
            examples.push_back(line);
        }
    }
    ASSERT_FALSE(examples.empty());
    std::istringstream trace(BotTrace("doc", 1));
    std::vector<std::string> lines;
    for (std::string line; std::getline(trace, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), examples.size());
    EXPECT_EQ(lines.front(), examples.front()) << "the document shows the real first line";
    for (const std::string& e : examples) EXPECT_THAT(lines, testing::Contains(e));
}

TEST(HeadlessRun, AMissingOrInvalidScenarioEndsTheRunWithItsMessageAndCode1) {
    const auto dir = Fresh("scenario");
    std::ofstream(dir / "bad.json") << "{ \"events\": [ { \"at\": \"soon\" } ] }";
    struct Case {
        std::string file;
        std::string says;
    };
    for (const Case& c : {Case{(dir / "missing.json").string(), "missing.json"},
                          Case{(dir / "bad.json").string(), "bad.json"}}) {
        SCOPED_TRACE(c.file);
        Options o = Parse(
            {"--headless", "--seconds", "1", "--data-dir", (dir / "data").string(), "--scenario", c.file});
        testing::internal::CaptureStderr();
        const int code = RunHeadless(o);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 1);
        EXPECT_THAT(err, testing::HasSubstr(c.says));
    }
}

}  // namespace
