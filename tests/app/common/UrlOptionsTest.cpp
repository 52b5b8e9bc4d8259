/*
 * Checks how ParseUrlOptions turns a page's query string into command-line arguments, and whether
 * ParseOptions then takes them. One test compares the argument lists in order; the other covers
 * values returned as separate fields and shows which of the two parsers refuses a bad value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/Options.h"
#include "app/common/UrlOptions.h"

namespace cellstorm::app {
namespace {

using Args = std::vector<std::string>;

// A bot or scenario run gets a --size and sets fixedSize: bot=1 alone adds 1080x1920, a scenario
// adds 540x960, and a size in the query replaces the bot's default. bot=0 adds no flag. In the
// clock case %2F, %3A and + decode to a slash, a colon and a space. Unknown names and the empty
// piece between two ampersands add nothing.
TEST(UrlOptions, ParametersBecomeTheRunnersFlags) {
    struct Case {
        const char* query;
        Args args;
        bool fixedSize;
    };
    const Case cases[] = {
        {"", {}, false},
        {"?", {}, false},
        {"?bot=1&levels=3&seed=1&ads=fail",
         {"--bot", "--levels", "3", "--seed", "1", "--ads", "fail", "--size", "1080x1920"},
         true},
        {"bot=0&seed=7", {"--seed", "7"}, false},
        {"?bot=1&size=540x960", {"--bot", "--size", "540x960"}, true},
        {"?clock=12%2F18%2F2024+21%3A05%3A07", {"--clock-start", "12/18/2024 21:05:07"}, false},
        {"?scenario=start-and-steer&frames=560",
         {"--scenario", "/examples/start-and-steer.json", "--size", "540x960"},
         true},
        {"?fps=30&seconds=2.5&level=6", {"--fps", "30", "--seconds", "2.5", "--level", "6"}, false},
        {"?fbclid=abc&&utm_source=x&seed=2", {"--seed", "2"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        std::string error;
        auto url = ParseUrlOptions(c.query, error);
        ASSERT_TRUE(url.has_value()) << error;
        EXPECT_EQ(url->args, c.args);
        EXPECT_EQ(url->fixedSize, c.fixedSize);
        // Whatever the page passes on, the runner's parser takes.
        std::string optionsError;
        EXPECT_TRUE(ParseOptions(url->args, optionsError).has_value()) << optionsError;
    }
}

TEST(UrlOptions, PageOnlyParametersAndTheirMistakes) {
    std::string error;
    auto url = ParseUrlOptions("?members=2000&speed=8&frames=60&utm_source=mail", error);
    ASSERT_TRUE(url.has_value()) << error;
    EXPECT_EQ(url->members, 2000);
    EXPECT_EQ(url->speed, 8);
    EXPECT_EQ(url->frames, 60);
    EXPECT_EQ(url->ignored, Args{"utm_source"});

    // A scenario name becomes part of a file path, as in /examples/start-and-steer.json, so one
    // that climbs out of the folder is refused, as is an empty one. "12x" shows that digits
    // followed by other text are not cut down to 12.
    const char* refused[] = {
        "?scenario=../../etc/passwd", "?scenario=", "?frames=0", "?members=-5", "?speed=fast", "?frames=12x"};
    for (const char* query : refused) {
        SCOPED_TRACE(query);
        // Cleared so that the message checked below must come from this query.
        error.clear();
        EXPECT_FALSE(ParseUrlOptions(query, error).has_value());
        EXPECT_FALSE(error.empty());
    }
    // Values the runner refuses are refused there, with its message.
    error.clear();
    // The first parser passes "many" on as plain text and succeeds; the refusal comes from
    // ParseOptions.
    url = ParseUrlOptions("?levels=many", error);
    ASSERT_TRUE(url.has_value());
    EXPECT_FALSE(ParseOptions(url->args, error).has_value());
    EXPECT_NE(error.find("--levels"), std::string::npos);
}

}  // namespace
}  // namespace cellstorm::app
