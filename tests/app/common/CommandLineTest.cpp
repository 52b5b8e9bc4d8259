// What the command line and scenario files accept: every number finite and in range, no empty
// paths, and scenario fields checked for their type with the event index and field named.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/Options.h"
#include "app/common/Scenario.h"
#include "app/common/Trace.h"
#include "engine/platform/Log.h"

namespace cellstorm::app {
namespace {

// One refused command line: a flag with its value, and the whole message ParseOptions must give.
// The text is compared exactly, so a change of wording has to be made here too.
struct BadArguments {
    std::vector<std::string> args;
    std::string error;
};

// Many of these values would get past a lenient parser. The C function strtod reads "0x10" as 16
// and skips the space in " 5"; "1e400" overflows a double, and 99999999999 does not fit a 32-bit
// int. "1e9" is finite and well formed, so only the upper bound refuses it.
TEST(CommandLine, RefusesNumbersThatAreNotFiniteOrInRangeAndEmptyPaths) {
    const BadArguments cases[] = {
        {{"--seconds", "nan"}, "--seconds needs a number of seconds from 0 to 604800"},
        {{"--seconds", "inf"}, "--seconds needs a number of seconds from 0 to 604800"},
        {{"--seconds", "0x10"}, "--seconds needs a number of seconds from 0 to 604800"},
        {{"--seconds", "1e400"}, "--seconds needs a number of seconds from 0 to 604800"},
        {{"--seconds", "-1"}, "--seconds needs a number of seconds from 0 to 604800"},
        {{"--seconds", " 5"}, "--seconds needs a number of seconds from 0 to 604800"},
        {{"--seconds", "1e9"}, "--seconds needs a number of seconds from 0 to 604800"},
        {{"--levels", "0"}, "--levels needs a whole number from 1 to 1000000"},
        {{"--levels", "99999999999"}, "--levels needs a whole number from 1 to 1000000"},
        {{"--fps", "1001"}, "--fps needs a whole number from 1 to 1000"},
        {{"--frames", "2000000"}, "--frames needs a whole number from 1 to 1000000"},
        {{"--size", "100000x200000"}, "--size takes WIDTHxHEIGHT, from 90x160 to 16384x16384"},
        {{"--data-dir", ""}, "--data-dir needs a path; an empty one names nothing"},
        {{"--content", ""}, "--content needs a path; an empty one names nothing"},
        {{"--trace", ""}, "--trace needs a path; an empty one names nothing"},
        {{"--scenario", ""}, "--scenario needs a path; an empty one names nothing"},
        {{"--screenshot", ""}, "--screenshot needs a path; an empty one names nothing"},
    };
    for (const BadArguments& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseOptions(c.args, error)) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(error, c.error) << c.args[0] << " " << c.args[1];
    }
}

// The accepted counterpart: an exponent is allowed, so "2.5e1" gives 25. That value is exact in
// binary, which is why a plain equality check is enough.
TEST(CommandLine, AcceptsPlainDecimalsAndPaths) {
    std::string error;
    auto o = ParseOptions({"--seconds", "2.5e1", "--levels", "1000", "--data-dir", "/tmp/x", "--fps", "30"},
                          error);
    // Stops the test here on failure, since the lines below dereference the result.
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(*o->seconds, 25.0);
    EXPECT_EQ(*o->levels, 1000);
    EXPECT_EQ(o->dataDir, "/tmp/x");
    EXPECT_EQ(o->fps, 30);
}

// A scenario given as text with the full message expected for it. The name "s.json" handed to
// Parse serves as the prefix of each message.
struct BadScenario {
    const char* text;
    std::string error;
};

// Event indexes count from 0, so a mistake in the second event is reported as events[1]. A missing
// or non-string type gets a different message from an unknown word such as "tap". A time of 1e300
// is a valid double and fails the range check, while 1e400 already fails as JSON. In the UTF-8
// case the byte 0xC3 needs a continuation byte but a quote follows; it has 51 bytes before it,
// hence byte 51 counted from 0 and column 52 counted from 1.
TEST(ScenarioFile, NamesTheEventAndFieldOfEveryMistake) {
    const BadScenario cases[] = {
        {R"({"events": [{"at": 0, "type": 7, "x": 1, "y": 2}]})",
         "s.json: events[0].type: expected one of the strings press, move, release, click or probe"},
        {R"({"events": [{"at": 0, "type": "press", "x": 1, "y": 2}, {"at": 1}]})",
         "s.json: events[1].type: expected one of the strings press, move, release, click or probe"},
        {R"({"events": [{"at": 0, "type": "tap", "x": 1, "y": 2}]})",
         "s.json: events[0].type: expected press, move, release, click or probe"},
        {R"({"events": [{"at": "soon", "type": "press", "x": 1, "y": 2}]})",
         "s.json: events[0].at: expected a number of seconds from 0 to 86400"},
        {R"({"events": [{"at": 1e300, "type": "press", "x": 1, "y": 2}]})",
         "s.json: events[0].at: expected a number of seconds from 0 to 86400"},
        {R"({"events": [{"at": 0, "type": "press", "x": 1e300, "y": 2}]})",
         "s.json: events[0].x: a pointer event needs numbers x and y (pixels, y up, within 100000)"},
        {R"({"events": [{"at": 0, "type": "move", "x": 1, "y": null}]})",
         "s.json: events[0].y: a pointer event needs numbers x and y (pixels, y up, within 100000)"},
        {R"({"events": [{"at": 0, "type": "click", "path": 3}]})",
         "s.json: events[0].path: a click needs the path of a UI control"},
        {R"({"events": [{"at": 0, "type": "probe"}]})",
         "s.json: events[0].path: a probe needs the path of a UI element"},
        {R"({"events": [{"at": 1e400}]})", "s.json: invalid JSON: number overflow parsing '1e400'"},
        {"{\"events\": [{\"at\": 0, \"type\": \"click\", \"path\": \"UI/\xc3\"}]}",
         "s.json: invalid UTF-8 at byte 51 (line 1, column 52)"},
        {R"({"events": {}})", "s.json: expected an object with an \"events\" array"},
    };
    for (const BadScenario& c : cases) {
        std::string error;
        EXPECT_FALSE(Scenario::Parse(c.text, "s.json", error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // Nesting this deep could exhaust the stack of a parser that recurses per level. The first 64
    // brackets, bytes 0 to 63, are within the limit; the 65th, at byte 64, is refused, so the
    // error shows that parsing stops there and not at the end of the text.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string error;
    EXPECT_FALSE(Scenario::Parse(deep, "s.json", error));
    EXPECT_EQ(error, "s.json: nested deeper than 64 arrays and objects at byte 64 (line 1, column 65)");
}

// The click at second 2 is written before the press at second 1, and the checks expect them
// swapped: press at index 0, click at index 1.
TEST(ScenarioFile, ReadsEventsInTimeOrder) {
    std::string error;
    auto s = Scenario::Parse(
        R"({"events": [{"at": 2, "type": "click", "path": "UI/A"}, {"at": 1, "type": "press", "x": 3, "y": 4}]})",
        "s.json", error);
    ASSERT_TRUE(s) << error;
    // Must stop the test if the count is wrong, because the lines below index both events.
    ASSERT_EQ(s->Events().size(), 2u);
    EXPECT_EQ(s->Events()[0].type, ScenarioEvent::Type::Press);
    EXPECT_EQ(s->Events()[0].position.x, 3.0f);
    EXPECT_EQ(s->Events()[1].path, "UI/A");
}

TEST(TraceWriter, TextThatIsNotUtf8IsReplacedNotThrownOn) {
    Trace trace("");
    // Makes the written lines available through Lines(), which the checks below read.
    trace.SetKeepInMemory(true);
    // What the session's log listener does with every log line, from any source.
    const auto id = engine::Log::AddListener([&trace](engine::LogLevel, std::string_view text) {
        trace.Write("log", {{"level", "warning"}, {"text", std::string(text)}});
    });
    engine::Log::SetConsoleEnabled(false);
    // An EXPECT does not leave the test, so the console is switched back on and the listener
    // removed even if this throws.
    EXPECT_NO_THROW(engine::Log::Warning("content/scenes/run.json: bad name \"{}\"", "A\xff\xfe"));
    engine::Log::SetConsoleEnabled(true);
    // The listener holds a reference to the local trace and has to go before trace is destroyed.
    // It also comes ahead of the ASSERT below, which would return from the test and skip it.
    engine::Log::RemoveListener(id);
    ASSERT_EQ(trace.Lines().size(), 1u);
    // Each of the bytes 0xFF and 0xFE turns into its own U+FFFD, which is EF BF BD in UTF-8. The
    // quotes around the name are searched for with a backslash because the line is JSON.
    EXPECT_NE(trace.Lines()[0].find("bad name \\\"A\xEF\xBF\xBD\xEF\xBF\xBD\\\""), std::string::npos)
        << trace.Lines()[0];
}

}  // namespace
}  // namespace cellstorm::app
