// The headless runner's trace as tools read it: the kinds that are off unless asked for, the
// screen it plays on, the scripted ad SDK and scenario probes. Every case runs the shipped game
// through the same session the runner uses and reads the trace file back.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/common/AdsScript.h"
#include "app/common/GameSession.h"
#include "app/common/Options.h"
#include "app/headless/Bot.h"
#include "game/ads/AdManager.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"

namespace cellstorm::app {
namespace {

using Json = nlohmann::json;

// The process id keeps test binaries running side by side apart, and the counter separates calls
// within one process, so two calls with the same name, such as "run", get different directories.
std::filesystem::path FreshDir(const std::string& name) {
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() / ("cellstorm-trace-" + std::to_string(::getpid()) +
                                                         "-" + name + "-" + std::to_string(counter++));
    // Process ids are reused, so a directory left by an earlier process may carry the same name;
    // it is emptied before use.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void WriteFile(const std::filesystem::path& file, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before a caller passes the path on.
    std::ofstream(file) << text;
}

// The trace twice over: the raw text and its parsed form. Entry i of both vectors is the same
// line, which DefaultPart relies on when it picks a line by its JSON and returns its text.
struct TraceRun {
    std::vector<std::string> lines;
    std::vector<Json> json;
    // Returns copies in trace order, so callers can check sequences and times. The kind is read
    // without checking that it exists, so a trace line must carry one.
    std::vector<Json> OfKind(const std::string& kind) const {
        std::vector<Json> out;
        for (const Json& j : json) {
            if (j["kind"] == kind) out.push_back(j);
        }
        return out;
    }
};

/// Plays as `cellstorm --headless` does: the bot (when asked) until `levels` level ends, or the
/// scenario for `seconds`.
TraceRun Play(Options options, int levels, double seconds = 0) {
    // These three are process-wide and outlive a session. They are reset before the session is
    // built, so that a second Play in the same test starts from the same state as the first and
    // their traces can be compared.
    GameData::ResetForTests();
    GameManager::IsGameOver = false;
    Monetize::AdManager::ResetSlots();
    const auto dir = FreshDir("run");
    options.headless = true;
    options.dataDir = dir / "data";
    options.traceFile = dir / "trace.jsonl";
    // A fixed wall clock keeps the real date out of the run, which the line-by-line comparison of
    // two runs needs.
    options.clockStart = "01/01/2026 12:00:00";
    TraceRun run;
    {
        // The session lives in this inner block so that it is destroyed before the trace file is
        // opened for reading below.
        GameSession session;
        std::string error;
        // ASSERT macros return void and cannot be used in a function with a result, so a failed
        // start is recorded here and an empty run is returned.
        if (!session.Start(options, /*headless=*/true, error)) {
            ADD_FAILURE() << error;
            return run;
        }
        std::unique_ptr<Bot> bot;
        // Declared after the session it refers to, the bot is destroyed before it.
        if (options.bot) bot = std::make_unique<Bot>(session, options.seed);
        // With no time given, the run may last 900 game seconds per level, so 2700 for three
        // levels. The cap ends a run whose bot never finishes, and the count check after the loop
        // then reports it.
        const double limit = seconds > 0 ? seconds : levels * 900.0;
        // Elapsed time builds up from steps of 1/60 s, and rounding can leave it a hair below the
        // limit; the small tolerance prevents one extra frame in that case.
        while (session.Elapsed() + 1e-9 < limit) {
            // The bot acts before the frame is stepped, so that frame can already respond to it.
            if (bot) bot->Update();
            session.Frame(1.0f / 60.0f);
            // With levels at 0 this test is off and a scenario runs for its full time. Otherwise
            // the run stops in the frame that counts the last level end, so what the game does in
            // later frames is not in the trace.
            if (levels > 0 && static_cast<int>(session.LevelEnds().size()) >= levels) break;
        }
        if (levels > 0) {
            EXPECT_EQ(static_cast<int>(session.LevelEnds().size()), levels);
        }
    }
    std::ifstream in(options.traceFile);
    for (std::string line; std::getline(in, line);) {
        run.lines.push_back(line);
        // A line that is not valid JSON throws here and fails the test.
        run.json.push_back(Json::parse(line));
    }
    std::filesystem::remove_all(dir);
    return run;
}

// The fixed seed makes runs repeatable; tests that compare two runs or expect exact ad timings
// depend on it.
Options BotOptions() {
    Options o;
    o.bot = true;
    o.seed = 1;
    return o;
}

// Takes the options by value and adds to their kinds, so the caller's copy keeps its own set.
Options AllKinds(Options o) {
    for (const char* kind : kOptionalTraceKinds) o.traceKinds.insert(kind);
    return o;
}

/// The trace as it is with the optional kinds off: their lines dropped, the crowd's lines cut
/// back to the member count and kept only where it changed.
std::vector<std::string> DefaultPart(const TraceRun& run) {
    std::set<std::string> optional(std::begin(kOptionalTraceKinds), std::end(kOptionalTraceKinds));
    // Probe lines come from a scenario and not from the kind list, so they are added by hand to
    // what gets dropped.
    optional.insert("probe");
    std::vector<std::string> out;
    // No crowd has -1 members, so the first crowd line is always kept. Counts of 1, 1, 16 give two
    // lines, for 1 and for 16.
    int members = -1;
    for (size_t i = 0; i < run.json.size(); ++i) {
        const Json& j = run.json[i];
        const std::string kind = j["kind"];
        // Crowd lines are dealt with before the check for optional kinds, because the crowd is
        // also a kind that can be asked for and its lines would otherwise be dropped whole.
        if (kind == "crowd") {
            if (j["members"] == members) continue;
            members = j["members"];
            // An ordered object writes its fields in the order they are added here. The plain Json
            // type sorts them by name, and the text would then differ from the runner's line.
            nlohmann::ordered_json line;
            line["frame"] = j["frame"];
            line["time"] = j["time"];
            line["kind"] = "crowd";
            line["members"] = members;
            out.push_back(line.dump());
            continue;
        }
        if (optional.count(kind)) continue;
        // The original text is kept instead of a new dump, so the comparison covers field order
        // and number format too.
        out.push_back(run.lines[i]);
    }
    return out;
}

TEST(TraceKinds, AskingForMoreKindsOnlyAddsLines) {
    // Both runs have the same seed, clock and level count and differ in the kinds asked for.
    // Cutting the fuller trace down must give the plain one exactly, which shows that tracing more
    // does not change the game.
    const TraceRun plain = Play(BotOptions(), 3);
    const TraceRun all = Play(AllKinds(BotOptions()), 3);
    ASSERT_GT(plain.lines.size(), 100u);
    EXPECT_GT(all.lines.size(), plain.lines.size());
    for (const Json& j : plain.json) {
        EXPECT_FALSE(std::set<std::string>(std::begin(kOptionalTraceKinds), std::end(kOptionalTraceKinds))
                         .count(j["kind"].get<std::string>()) &&
                     j["kind"] != "crowd")
            << j.dump();
        if (j["kind"] == "crowd") {
            // The four fields are frame, time, kind and members.
            EXPECT_EQ(j.size(), 4u) << "a default crowd line is members only: " << j.dump();
        }
    }
    const std::vector<std::string> projected = DefaultPart(all);
    // The sizes must match before the loop below indexes both vectors with the same i.
    ASSERT_EQ(projected.size(), plain.lines.size());
    for (size_t i = 0; i < projected.size(); ++i) ASSERT_EQ(projected[i], plain.lines[i]) << "line " << i + 1;
}

TEST(TraceKinds, EachKindAppearsWithItsFields) {
    Options o = AllKinds(BotOptions());
    const auto dir = FreshDir("probe");
    WriteFile(dir / "probe.json", R"({"events": [
        {"at": 0.1, "type": "probe", "path": "UI/Menu UI/Start Button"},
        {"at": 0.1, "type": "probe", "path": "UI/Menu UI/Nothing Here"}]})");
    o.scenarioFile = dir / "probe.json";
    const TraceRun run = Play(o, 3);
    std::filesystem::remove_all(dir);

    // Every field each kind must have on some line of a three-level run.
    const std::map<std::string, std::vector<std::vector<std::string>>> required = {
        {"ui",
         {{"path", "active", "position"},
          {"path", "text"},
          {"path", "color"},
          {"path", "interactable"},
          {"path", "progress"},
          {"path", "destroyed"}}},
        {"anim", {{"path", "state"}, {"path", "parameter", "type", "value"}}},
        {"fx", {{"template", "position", "color"}}},
        {"crowd", {{"members", "state", "formation", "runningSpeed", "centripetalSpeed", "x", "z"}}},
        {"levelbuild", {{"level", "blocks", "lastBlockEndPos", "fog", "background", "ground"}}},
        {"render", {{"ambient", "sky", "fog"}}},
        {"adcreate", {{"format", "position", "size"}, {"format", "position", "color", "size"}}},
        {"probe", {{"path", "found", "active", "interactable"}}},
    };
    // A field set passes when one single line holds all its fields; different sets of a kind may
    // be met by different lines.
    for (const auto& [kind, fieldSets] : required) {
        const std::vector<Json> lines = run.OfKind(kind);
        ASSERT_FALSE(lines.empty()) << "no " << kind << " line";
        for (const auto& fields : fieldSets) {
            bool found = false;
            for (const Json& j : lines) {
                bool all = true;
                for (const std::string& f : fields) all = all && j.contains(f);
                found = found || all;
            }
            EXPECT_TRUE(found) << kind << " has no line with all of " << Json(fields).dump();
        }
    }

    // Spot checks of values a reader relies on.
    const std::vector<Json> builds = run.OfKind("levelbuild");
    ASSERT_EQ(builds.size(), 3u);  // one per level laid: the first and two rebuilds
    for (const Json& b : builds) {
        ASSERT_GE(b["blocks"].size(), 2u);
        EXPECT_NE(b["blocks"][0]["name"].get<std::string>().find("Starter Cude"), std::string::npos);
        // Starts below any real position so that the first block passes. After the loop z holds
        // the last block's position, which the check on lastBlockEndPos uses.
        double z = -1e9;
        for (const Json& block : b["blocks"]) {
            EXPECT_GT(block["z"].get<double>(), z) << "blocks are laid one after another";
            z = block["z"];
        }
        EXPECT_LT(b["lastBlockEndPos"][2].get<double>(), z);
    }
    const std::vector<Json> probes = run.OfKind("probe");
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0]["found"], true);
    EXPECT_EQ(probes[0]["interactable"], true);
    EXPECT_EQ(probes[1]["found"], false);
    EXPECT_EQ(probes[1].size(), 5u);  // frame, time, kind, path, found

    std::set<std::string> formations, states;
    // Starting at -1 lets a centre at time 0 pass, since the gap is then a full second. The 1e-6
    // below absorbs rounding: 0.3 - 0.2 in doubles is slightly less than 0.1.
    double lastCentreTime = -1;
    for (const Json& c : run.OfKind("crowd")) {
        // A crowd line need not hold all the fields, so each is looked for before it is read.
        if (c.contains("formation")) formations.insert(c["formation"]);
        if (c.contains("state")) states.insert(c["state"]);
        if (c.contains("x")) {
            EXPECT_GE(c["time"].get<double>() - lastCentreTime, 0.1 - 1e-6)
                << "the centre at most every 0.1 s";
            lastCentreTime = c["time"];
        }
    }
    EXPECT_EQ(formations, (std::set<std::string>{"flat", "stacked"}));  // the tutorials stack and flatten
    // Other states may occur besides these two, while the formations above must match exactly.
    EXPECT_TRUE(states.count("Ready") && states.count("Running"));
}

TEST(TraceKinds, ParsingTheKindList) {
    struct Case {
        std::vector<std::string> args;
        std::set<std::string> kinds;
        const char* error;  // part of the message; null: accepted
    };
    const Case cases[] = {
        {{"--trace-kinds", "ui"}, {"ui"}, nullptr},
        {{"--trace-kinds", "ui,anim,fx"}, {"ui", "anim", "fx"}, nullptr},
        {{"--trace-kinds", "ui", "--trace-kinds", "render"}, {"ui", "render"}, nullptr},
        {{"--trace-all"}, {"ui", "anim", "fx", "crowd", "levelbuild", "render", "adcreate"}, nullptr},
        {{"--trace-kinds", "ui,sound"}, {}, "not \"sound\""},
        {{"--trace-kinds", "ui,"}, {}, "not \"\""},
        {{"--trace-kinds"}, {}, "needs a value"},
    };
    // Repeated flags add up instead of replacing each other, and a trailing comma counts as an
    // empty name, which is refused. Errors are matched as part of the message, so its other
    // wording can change.
    for (const Case& c : cases) {
        SCOPED_TRACE(Json(c.args).dump());
        std::string error;
        auto o = ParseOptions(c.args, error);
        if (c.error) {
            EXPECT_FALSE(o.has_value());
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            ASSERT_TRUE(o.has_value()) << error;
            EXPECT_EQ(o->traceKinds, c.kinds);
        }
    }
}

Json ReadContent(const std::string& file) {
    std::ifstream in(std::filesystem::path(CELLSTORM_CONTENT_DIR) / file);
    // Parsing without exceptions turns a missing or broken file into a discarded value. FindObject
    // then returns null for it, and the caller's is_object check fails cleanly.
    return Json::parse(in, nullptr, false, /*ignore_comments=*/true);
}

/// The first object of that name in a scene file's tree.
Json FindObject(const Json& node, const std::string& name) {
    // The node itself is tested before its children, so the search goes depth first and an outer
    // object wins over one of the same name inside it.
    if (node.is_object() && node.value("name", "") == name) return node;
    if (node.is_object() || node.is_array()) {
        // Iterating an object visits its field values, so children are found whichever field holds
        // them; plain values end the recursion with null.
        for (const Json& child : node) {
            Json found = FindObject(child, name);
            if (!found.is_null()) return found;
        }
    }
    return nullptr;
}

// The notch offset and the island camera's fit on phones and a tablet: the scenario opens the
// body island, whose camera fits its width, and the menu's top bar moves below a notch only on
// screens at least 2.1 times as tall as wide.
TEST(TraceScreen, NotchOffsetAndIslandCameraFollowTheScreen) {
    struct Case {
        int width, height;
        bool notch;
    };
    const Case cases[] = {
        {1080, 1920, false}, {1080, 2340, true}, {1440, 3200, true}, {720, 1280, false}, {1536, 2048, false}};
    // The menu's top bar as the run scene lays it out, and its notch bias.
    const Json menuTop = FindObject(ReadContent("scenes/run.json"), "Menu Top");
    ASSERT_TRUE(menuTop.is_object());
    double laidOutY = 0, bias = 0;
    for (const Json& component : menuTop["components"]) {
        if (component["type"] == "RectTransform") laidOutY = component["anchoredPosition"][1];
        if (component["type"] == "NotchFit") bias = component["bias"];
    }
    // With a bias of 0 the moved and unmoved positions would be equal, and the cases below could
    // not tell them apart.
    ASSERT_GT(bias, 0);
    const auto dir = FreshDir("island");
    WriteFile(dir / "island.json", R"({"events": [
        {"at": 1.0, "type": "click", "path": "UI/Menu UI/Island Button"},
        {"at": 4.0, "type": "probe", "path": "UI/Menu UI/Menu Top"}]})");
    // The height to width ratios are 1.78, 2.17, 2.22, 1.78 and 1.33, so the second and third
    // screens are the ones past the limit of 2.1.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Options o;
        o.scenarioFile = dir / "island.json";
        o.screenWidth = c.width;
        o.screenHeight = c.height;
        o.traceKinds = {"ui", "render"};
        // No level end is expected, so the run lasts its 5 seconds, which leaves room for the
        // click at 1 s and the probe at 4 s.
        const TraceRun run = Play(o, 0, 5.0);

        std::vector<double> menuTop;
        for (const Json& u : run.OfKind("ui")) {
            // A ui line may report another change of the same object, such as its text, so lines
            // without a position are passed over.
            if (u["path"] == "UI/Menu UI/Menu Top" && u.contains("position"))
                menuTop.push_back(u["position"][1]);
        }
        // As laid out when the scene is built; on a tall screen moved down by its bias at the
        // first frame.
        ASSERT_FALSE(menuTop.empty());
        EXPECT_EQ(menuTop.front(), laidOutY);
        EXPECT_EQ(menuTop.back(), c.notch ? laidOutY - bias : laidOutY);
        // Exactly one move is allowed on a tall screen and none elsewhere, so a bias applied again
        // on later frames would fail here.
        EXPECT_EQ(menuTop.size(), c.notch ? 2u : 1u);

        const std::vector<Json> probes = run.OfKind("probe");
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_EQ(probes[0]["position"][1], c.notch ? laidOutY - bias : laidOutY);

        bool islandCamera = false;
        for (const Json& r : run.OfKind("render")) {
            // Render lines without a camera field read as an empty name and are skipped.
            if (r.value("camera", "") != "Island Camera") continue;
            islandCamera = true;
            // Laid out as 26 for 1080x1920: the same 29.25 units across on every screen.
            EXPECT_NEAR(r["orthographicSize"].get<double>(), 26.0 / 1920.0 * 1080.0 / c.width * c.height,
                        1e-4);
            // The orthographic size is half the height, so 26 at 1080x1920 gives 2 * 26 * 1080 /
            // 1920 = 29.25 across. At 1080x2340 the size grows to 31.6875 and the width stays the
            // same.
            EXPECT_NEAR(r["width"].get<double>(), 29.25, 1e-4);
        }
        // Without this the test would pass when the island camera never appeared and the loop
        // checked nothing.
        EXPECT_TRUE(islandCamera);
    }
    std::filesystem::remove_all(dir);
}

TEST(TraceScreen, ParsingTheScreenSize) {
    std::string error;
    auto o = ParseOptions({"--headless", "--screen", "1080x2340"}, error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->screenWidth, 1080);
    EXPECT_EQ(o->screenHeight, 2340);
    EXPECT_EQ(o->width, 1080);  // also the desktop window's first size
    EXPECT_EQ(o->height, 2340);
    // The refused values cover a missing side, a side of only 80 or 100, text in place of numbers
    // and a third number.
    for (const char* bad : {"1080", "x2340", "1080x", "80x2340", "1080x100", "axb", "1080x2340x2"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseOptions({"--screen", bad}, error).has_value());
    }
}

/// (time of each interstitial load after a failed one − time of that failure, retry number).
std::vector<std::pair<double, int>> RetryDelays(const TraceRun& run) {
    std::vector<std::pair<double, int>> out;
    // A negative time means no failure is waiting for its retry. It is set back after a load is
    // matched, so the first load of a run and loads that follow a success are not counted.
    double failedAt = -1;
    int retry = -1;
    for (const Json& j : run.json) {
        if (j["kind"] == "event" && j["name"] == "OnInterstitialFailedEvent") {
            failedAt = j["time"];
            const std::string value = j["value"];
            // The retry number is the last word of the event's value. If there is no space, rfind
            // gives npos, adding 1 wraps to 0, and the whole value is read.
            retry = std::stoi(value.substr(value.rfind(' ') + 1));
        }
        if (j["kind"] == "ad" && j["format"] == "interstitial" && j["action"] == "load" && failedAt >= 0) {
            // Rounded to milliseconds so that the delays can be compared exactly with literals
            // such as 2.0.
            out.emplace_back(std::round((j["time"].get<double>() - failedAt) * 1000) / 1000, retry);
            failedAt = -1;
        }
    }
    return out;
}

TEST(TraceAds, ScriptedFailuresBackOffAndASuccessResetsTheDelay) {
    const auto dir = FreshDir("ads");
    // Two failed loads, a success (shown at the first level end), then a failure of the reload.
    WriteFile(
        dir / "ads.json",
        R"({"interstitial": {"loads": ["load_fails", "load_fails", "loads", "load_fails"], "then": "loads"}})");
    Options o = BotOptions();
    o.adsScript = dir / "ads.json";
    const TraceRun run = Play(o, 2);
    std::filesystem::remove_all(dir);
    // The first failure waits 2 s and the second 4 s. The third load succeeds, so the failure
    // after it starts again at 2 s with retry number 0.
    const std::vector<std::pair<double, int>> expected = {{2.0, 0}, {4.0, 1}, {2.0, 0}};
    EXPECT_EQ(RetryDelays(run), expected);
    // The ad that loaded was shown before the victory popup.
    bool shown = false;
    // The trace is read in order up to the first victory popup, so a hidden line that comes after
    // it does not count.
    for (const Json& j : run.json) {
        if (j["kind"] == "ad" && j["format"] == "interstitial" && j["action"] == "hidden") shown = true;
        if (j["kind"] == "popup" && j["name"] == "Settlement - Victory" && j["action"] == "show") {
            EXPECT_TRUE(shown);
            break;
        }
    }
}

TEST(TraceAds, ADisplayFailureStillReachesTheEndPopup) {
    const auto dir = FreshDir("ads");
    WriteFile(dir / "ads.json", R"({"interstitial": {"loads": ["display_fails"]}})");
    Options o = BotOptions();
    o.adsScript = dir / "ads.json";
    const TraceRun run = Play(o, 3);
    std::filesystem::remove_all(dir);
    int failedFrame = -1, popupFrame = -1, popups = 0;
    for (const Json& j : run.json) {
        if (j["kind"] == "ad" && j["format"] == "interstitial" && j["action"] == "display_failed")
            failedFrame = j["frame"];
        if (j["kind"] == "popup" && j["name"] == "Settlement - Victory" && j["action"] == "show") {
            // Keeps the frame of the first popup, the one the failed ad had to give way to; later
            // ones are just counted.
            if (popupFrame < 0) popupFrame = j["frame"];
            ++popups;
        }
    }
    ASSERT_GE(failedFrame, 0) << "the scripted display failure never happened";
    // The popup must come in the very frame of the failure, with no wait in between.
    EXPECT_EQ(popupFrame, failedFrame);
    // Play stops as soon as the third level end is counted, so popups are expected for the first
    // two ends.
    EXPECT_EQ(popups, 2);  // and the next level's end plays on normally
}

TEST(TraceAds, BadScriptsAreRefusedNamingTheField) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {R"({"interstitial": {"loads": ["loads", "fills"]}})",
         "ads.json: interstitial.loads[1]: expected one of"},
        {R"({"interstitial": {"then": "reward"}})",
         "ads.json: interstitial.then: an interstitial grants no reward"},
        {R"({"rewarded": {"loads": "loads"}})", "ads.json: rewarded.loads: expected an array"},
        {R"({"rewarded": {"load": []}})", "ads.json: rewarded.load: unknown field"},
        {R"({"banner": {}})", "ads.json: banner: unknown field"},
        {R"({"base": "sometimes"})", "ads.json: base: expected normal, fail or none"},
        {R"([1, 2])", "ads.json: expected a JSON object"},
    };
    // The script text is passed in directly, and "ads.json" serves as the name that opens the
    // message. Array positions in it count from 0, so loads[1] is the second entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(AdsScript::Parse(c.text, "ads.json", error).has_value());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    auto ok = AdsScript::Parse(
        R"({"base": "fail", "rewarded": {"loads": ["closed_early"], "then": "reward"}})", "ads.json", error);
    ASSERT_TRUE(ok.has_value()) << error;
    EXPECT_EQ(ok->base, "fail");
    EXPECT_EQ(ok->rewarded.loads, std::vector<ads::LoadOutcome>{ads::LoadOutcome::ClosedEarly});
    EXPECT_EQ(ok->rewarded.then, ads::LoadOutcome::Reward);
    // The script has no interstitial section, and its outcome stays unset instead of taking on a
    // default.
    EXPECT_FALSE(ok->interstitial.then.has_value());

    // The three modes stay shorthands; anything else names a script.
    auto mode = ParseOptions({"--ads", "fail"}, error);
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(mode->ads, "fail");
    EXPECT_TRUE(mode->adsScript.empty());
    // The test writes no file of this name: parsing the options stores the path and must not
    // depend on the script's contents.
    auto file = ParseOptions({"--ads", "my-ads.json"}, error);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->adsScript, "my-ads.json");
}

}  // namespace
}  // namespace cellstorm::app
