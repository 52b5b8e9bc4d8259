/*
 * Turns the command line into an Options value, or into one error message, and holds the help
 * text. ParseOptions walks the arguments from left to right, takes a flag's value from the next
 * argument and checks it with the small parsers above it, which accept a text only as a whole. The
 * first bad argument ends the walk with nullopt, so values already stored are thrown away with the
 * rest. Later flags override earlier ones, except that trace kinds add up.
 */
#include "app/common/Options.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/platform/DateTime.h"

namespace cellstorm::app {
namespace {

// Succeeds only if the number fills the whole text: "12a" stops at the "a" and is refused, as are
// an empty text, a leading space or plus sign, and a number too large for T. out may already be
// changed when trailing characters cause the refusal, so callers must not use it after false.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Plain decimal only: no "nan", "inf" or hexadecimal, nothing left over, and a finite result.
bool ParseDouble(const std::string& text, double& out) {
    // Needed because strtod reads nothing from an empty text and leaves end at its start, which is
    // also its end, so the checks below would accept it as 0.
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' && c != 'e' &&
            c != 'E')
            return false;
    }
    // strtod rather than from_chars, whose floating-point form not every standard library has;
    // the program never changes the C locale, so the decimal point is '.'.
    errno = 0;
    // Each check below catches something else. "1-2" has only permitted characters, but strtod
    // stops at the minus sign, so end falls short. "1e999" is read in full, but sets errno to a
    // range error. errno is cleared first because strtod does not reset it on success.
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}

// Longest run a flag can ask for: a week of game-loop time, a million levels or frames.
constexpr double kMaxSeconds = 7 * 24 * 3600.0;
constexpr int kMaxCount = 1000000;

// In Options an empty path stands for a flag that was not given. Accepting one here would let an
// empty --data-dir quietly mean the default directory.
bool NonEmptyPath(const char* flag, const std::string& value, std::string& error) {
    if (!value.empty()) return true;
    error = std::string(flag) + " needs a path; an empty one names nothing";
    return false;
}

// "WIDTHxHEIGHT" in pixels, from 90x160 to 16384x16384.
bool ParseSize(const std::string& text, int& width, int& height) {
    // Splits at the first "x": "1080x1920" gives 1080 and 1920, while "10x20x30" leaves "20x30"
    // for the height, which ParseNumber refuses. The results go to locals first, so a refused text
    // leaves width and height as they were.
    size_t x = text.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !ParseNumber(text.substr(0, x), w) || !ParseNumber(text.substr(x + 1), h) ||
        w < 90 || h < 160 || w > 16384 || h > 16384) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

// "ui,anim,fx": each a known optional kind.
bool ParseTraceKinds(const std::string& text, std::set<std::string>& kinds, std::string& error) {
    size_t start = 0;
    // The test is <= so that an empty last piece is looked at too. "ui,anim" yields "ui" at 0 and
    // "anim" at 3, then start becomes 8, past the size of 7, and the loop ends. "ui," comes round
    // once more with start equal to the size, finds an empty kind and is refused; so is an empty
    // list.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string kind = text.substr(start, comma - start);
        bool known = false;
        for (const char* k : kOptionalTraceKinds) known = known || kind == k;
        if (!known) {
            error =
                "--trace-kinds takes a comma-separated list of ui, anim, fx, crowd, levelbuild, render, "
                "adcreate; not \"" +
                kind + "\"";
            return false;
        }
        // Adds to what is already there, so repeated flags combine and duplicates vanish in the
        // set. Kinds ahead of a bad one stay in it, which does no harm as the caller then drops
        // the whole Options.
        kinds.insert(kind);
        start = comma + 1;
    }
    return true;
}

}  // namespace

// error should be empty on entry: several flags write their range message only if nothing is in it
// yet, so an old text would be reported in its place.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Steps i past the value, so the loop does not read it as a flag. It takes the next
        // argument whatever it looks like: in "--seconds --bot" the text "--bot" becomes the value
        // and then fails as a number. The pointer refers into args and is null, with error set,
        // when nothing follows.
        auto value = [&](const char* flag) -> const std::string* {
            if (i + 1 >= args.size()) {
                error = std::string(flag) + " needs a value";
                return nullptr;
            }
            return &args[++i];
        };
        // Help does not end the walk, so a bad argument anywhere on the line still gives an error
        // and not the help text.
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--bot") {
            o.bot = true;
        } else if (a == "--seconds") {
            auto v = value("--seconds");
            double s = 0;
            // The limit kMaxSeconds is 7 * 24 * 3600 = 604800, the figure the message states; the
            // two have to be changed together.
            if (!v || !ParseDouble(*v, s) || s < 0 || s > kMaxSeconds) {
                // If the value was missing, error already says so and is kept. Only a value that
                // is there but unusable gets the range message; the numeric flags below follow the
                // same pattern.
                if (error.empty()) error = "--seconds needs a number of seconds from 0 to 604800";
                return std::nullopt;
            }
            o.seconds = s;
        } else if (a == "--fps") {
            auto v = value("--fps");
            // Parsed straight into o, which is fine because each failure returns nullopt and o is
            // never seen.
            if (!v || !ParseNumber(*v, o.fps) || o.fps < 1 || o.fps > 1000) {
                if (error.empty()) error = "--fps needs a whole number from 1 to 1000";
                return std::nullopt;
            }
        } else if (a == "--level") {
            auto v = value("--level");
            if (!v || !ParseNumber(*v, o.startLevel) || o.startLevel < 1) {
                if (error.empty()) error = "--level needs a whole number of at least 1";
                return std::nullopt;
            }
        } else if (a == "--report") {
            auto v = value("--report");
            if (!v) return std::nullopt;
            o.reportFile = *v;
            // A report is always played by the bot without a window, so --report alone is enough
            // and the order of these flags does not matter.
            o.headless = true;
            o.bot = true;
        } else if (a == "--report-seeds") {
            auto v = value("--report-seeds");
            if (!v || !ParseNumber(*v, o.reportSeeds) || o.reportSeeds < 1) {
                if (error.empty()) error = "--report-seeds needs a whole number of at least 1";
                return std::nullopt;
            }
        } else if (a == "--report-jobs") {
            auto v = value("--report-jobs");
            if (!v || !ParseNumber(*v, o.reportJobs) || o.reportJobs < 1 || o.reportJobs > 64) {
                if (error.empty()) error = "--report-jobs needs a whole number from 1 to 64";
                return std::nullopt;
            }
        } else if (a == "--seed") {
            auto v = value("--seed");
            if (!v || !ParseNumber(*v, o.seed)) {
                if (error.empty()) error = "--seed needs a whole non-negative number";
                return std::nullopt;
            }
        } else if (a == "--levels") {
            auto v = value("--levels");
            int n = 0;
            if (!v || !ParseNumber(*v, n) || n < 1 || n > kMaxCount) {
                if (error.empty()) error = "--levels needs a whole number from 1 to 1000000";
                return std::nullopt;
            }
            o.levels = n;
        } else if (a == "--frames") {
            auto v = value("--frames");
            if (!v || !ParseNumber(*v, o.frames) || o.frames < 1 || o.frames > kMaxCount) {
                if (error.empty()) error = "--frames needs a whole number from 1 to 1000000";
                return std::nullopt;
            }
        } else if (a == "--data-dir") {
            auto v = value("--data-dir");
            if (!v || !NonEmptyPath("--data-dir", *v, error)) return std::nullopt;
            o.dataDir = *v;
        } else if (a == "--content") {
            auto v = value("--content");
            if (!v || !NonEmptyPath("--content", *v, error)) return std::nullopt;
            o.contentDir = *v;
        } else if (a == "--trace") {
            auto v = value("--trace");
            if (!v || !NonEmptyPath("--trace", *v, error)) return std::nullopt;
            o.traceFile = *v;
        } else if (a == "--scenario") {
            auto v = value("--scenario");
            if (!v || !NonEmptyPath("--scenario", *v, error)) return std::nullopt;
            o.scenarioFile = *v;
        } else if (a == "--screenshot") {
            auto v = value("--screenshot");
            if (!v || !NonEmptyPath("--screenshot", *v, error)) return std::nullopt;
            o.screenshotFile = *v;
        } else if (a == "--scene") {
            auto v = value("--scene");
            if (!v) return std::nullopt;
            o.scene = *v;
        } else if (a == "--ads") {
            auto v = value("--ads");
            if (!v) return std::nullopt;
            if (v->empty()) {
                error = "--ads takes normal, fail, none or the path of an ads script";
                return std::nullopt;
            }
            // The three mode names win over files of the same name; a script called "fail" has to
            // be given as "./fail". Choosing a mode also clears a script named earlier, so the
            // last --ads counts. The reverse needs no clearing, because GameSession ignores the
            // mode whenever there is a script.
            if (*v == "normal" || *v == "fail" || *v == "none") {
                o.ads = *v;
                o.adsScript.clear();
            } else {
                o.adsScript = *v;
            }
        } else if (a == "--trace-kinds") {
            auto v = value("--trace-kinds");
            if (!v) return std::nullopt;
            if (!ParseTraceKinds(*v, o.traceKinds, error)) return std::nullopt;
        } else if (a == "--trace-all") {
            // Fills the same set as --trace-kinds, so the two can be mixed in either order.
            for (const char* kind : kOptionalTraceKinds) o.traceKinds.insert(kind);
        } else if (a == "--screen") {
            auto v = value("--screen");
            if (!v) return std::nullopt;
            if (!ParseSize(*v, o.screenWidth, o.screenHeight)) {
                error = "--screen takes WIDTHxHEIGHT, from 90x160 to 16384x16384";
                return std::nullopt;
            }
            // --screen sets the window as well, while --size sets only the window, so their order
            // matters. After "--screen 1080x1920 --size 540x960" the window is 540x960; the other
            // way round it is 1080x1920.
            o.width = o.screenWidth;
            o.height = o.screenHeight;
        } else if (a == "--clock-start") {
            auto v = value("--clock-start");
            if (!v) return std::nullopt;
            // Parsed only to check it. The text itself is stored, and GameSession parses it again
            // when it makes the simulated clock, relying on this test.
            if (!engine::DateTime::Parse(*v)) {
                error = "--clock-start takes \"MM/dd/yyyy HH:mm:ss\"";
                return std::nullopt;
            }
            o.clockStart = *v;
        } else if (a == "--size") {
            auto v = value("--size");
            if (!v) return std::nullopt;
            if (!ParseSize(*v, o.width, o.height)) {
                error = "--size takes WIDTHxHEIGHT, from 90x160 to 16384x16384";
                return std::nullopt;
            }
        } else {
            // Bare words end here too, and so does the joined form "--seed=5", since a flag is
            // compared as a whole.
            error = "unknown argument: " + a;
            return std::nullopt;
        }
    }
    // 0 can only mean that --frames was not given, as the flag itself refuses it. Filling in the
    // 60 after the loop makes the order of --screenshot and --frames irrelevant.
    if (!o.screenshotFile.empty() && o.frames == 0) o.frames = 60;
    return o;
}

// The raw string is returned exactly as it stands, including its last line break. Its defaults and
// ranges are plain text, so a change to a default, such as the 60 frames in ParseOptions, has to
// be repeated here by hand.
std::string HelpText() {
    return R"(cellstorm — steer a crowd of cells through doors, hazards and bosses.

Usage:
  cellstorm [options]                 play in a window (the desktop player)
  cellstorm --headless [options]      run the same game without a window

Common options:
  --content DIR          content folder to load (default: the one the game was built from)
  --data-dir DIR         where progress is saved (default: $XDG_DATA_HOME/cellstorm,
                         else ~/.local/share/cellstorm)
  --seed N               seed of the game's random source (default 1)
  --scene NAME           first scene to load (default run)
  --level N              play from level N (the stored level is set to N at start)
  --ads MODE|FILE        simulated advertising: normal, fail (every load fails), none
                         (the ad SDK never initialises), or a script of each load's outcome
                         (see docs/ads-script.md)
  --trace FILE           write a JSON-lines trace of what happens (see docs/trace.md)
  --trace-kinds LIST     also trace these kinds, comma-separated: ui, anim, fx, crowd (centre,
                         state, formation, speeds), levelbuild, render, adcreate
  --trace-all            also trace every kind above
  --screen WxH           the screen in pixels: headless (default 1080x1920) and the window's
                         first size on the desktop
  --scenario FILE        replay timed pointer input and UI clicks (see docs/scenario.md)
  --help                 show this text

Headless options:
  --seconds S            stop after S seconds of game-loop time
  --fps N                frames per simulated second (default 60)
  --bot                  let the autopilot play: start, take the doors that leave the largest
                         crowd, dodge hazards, stack for low walls and narrow lanes, answer
                         tutorials and popups (revive, double claim, next), visit the body island
  --levels N             stop after N level ends (victories and defeats)
  --clock-start TEXT     start the simulated wall clock at "MM/dd/yyyy HH:mm:ss"
                         (default: the real local time)
  --report FILE          let the bot play levels 1 to --levels (default 30) once per seed and
                         write a Markdown report of every level's tries (implies --headless --bot)
  --report-seeds N       seeds the report plays, from --seed on (default 10)
  --report-jobs N        seeds played at the same time, one process each (default 4)

Desktop options:
  --size WxH             window size in pixels (default 540x960)
  --screenshot FILE.png  render, save a PNG of the window and exit
  --frames N             frames to render before the screenshot (default 60)
)";
}

}  // namespace cellstorm::app
