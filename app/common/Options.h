#pragma once
/// Command-line options of the cellstorm executable (desktop player and headless runner).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cellstorm::app {

struct Options {
    bool headless = false;
    bool help = false;
    std::optional<double> seconds;      ///< stop after this much game-loop (unscaled) time
    int fps = 60;                       ///< headless frame rate
    uint64_t seed = 1;
    std::filesystem::path dataDir;      ///< empty: the default data directory
    std::filesystem::path contentDir;   ///< empty: the content/ folder the build was made from
    std::filesystem::path traceFile;
    std::filesystem::path scenarioFile;
    bool bot = false;
    std::optional<int> levels;          ///< stop after this many level ends
    std::string ads = "normal";         ///< normal | fail | none
    std::filesystem::path adsScript;    ///< --ads FILE: a script of the simulated SDK's outcomes
    std::set<std::string> traceKinds;   ///< extra trace kinds asked for (--trace-kinds, --trace-all)
    int screenWidth = 0;                ///< --screen: the screen in pixels; 0 headless: 1080x1920
    int screenHeight = 0;
    std::string clockStart;             ///< "MM/dd/yyyy HH:mm:ss"; empty: the real local time
    std::string scene = "run";
    int startLevel = 0;                 ///< 0: the stored level; otherwise play from this level
    std::filesystem::path reportFile;   ///< headless: play the levels with the bot and write a report
    int reportSeeds = 10;               ///< the report plays this many seeds, from --seed on
    int reportJobs = 4;                 ///< seeds the report plays at the same time
    // Desktop only.
    std::filesystem::path screenshotFile;
    int frames = 0;
    int width = 540;
    int height = 960;
};

/// The trace kinds that are off unless asked for, in the order docs/trace.md lists them.
inline constexpr const char* kOptionalTraceKinds[] = {"ui",         "anim",   "fx",      "crowd",
                                                      "levelbuild", "render", "adcreate"};

/// Parses argv; on a bad argument returns nullopt and sets error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
/// The --help text, documenting every flag.
std::string HelpText();

}  // namespace cellstorm::app
