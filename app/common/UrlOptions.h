#pragma once
/// The browser page's URL parameters, turned into the runner's flags where they make sense:
/// `?bot=1&levels=3&seed=1&ads=fail` is `--bot --levels 3 --seed 1 --ads fail`
/// (`level=N` is `--level N`, the level to start on).
///
///     bot=1           the autopilot plays (the world runs as the headless runner's; the drawing
///                     buffer is the runner's 1080×1920 screen unless size is given)
///     level=N levels=N seed=N fps=N seconds=S ads=MODE clock=TEXT (--clock-start)
///     scenario=NAME   timed input from the page's examples/NAME.json
///     size=WxH        a drawing buffer of that size, scaled to the page
///     frames=N        stop after N frames and keep the last picture (540×960 unless size is given)
///     members=N       the frame benchmark: grow the crowd to N, run, time 60 frames
///     speed=N         with a fixed step (bot, scenario, frames): N game frames per drawn frame
///
/// Unknown parameters are ignored (links often carry others); values are checked by ParseOptions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cellstorm::app {

struct UrlOptions {
    std::vector<std::string> args;  ///< runner flags for ParseOptions
    int frames = 0;                 ///< 0: run on
    int members = 0;                ///< 0: no frame benchmark
    int speed = 1;                  ///< game frames per animation frame when the step is fixed
    bool fixedSize = false;         ///< the drawing buffer keeps --size instead of following the page
    std::vector<std::string> ignored;
};

/// Parses a location's query ("?a=1&b=2", the "?" optional; %-escapes and "+" decoded). Nullopt with
/// error set for a malformed known parameter (a scenario name that is not a plain name, a frame or
/// member count that is not a positive whole number).
std::optional<UrlOptions> ParseUrlOptions(std::string_view query, std::string& error);

}  // namespace cellstorm::app
