#pragma once
/// The level report: the bot plays levels 1 to N once per seed, each seed from a fresh save, and
/// the report lists per level how the first try went over the seeds, the crowd at each door and at
/// the finale, the run time and the reward, as Markdown.

#include <filesystem>
#include <string>
#include <vector>

#include "app/common/Options.h"
#include "app/headless/Bot.h"

namespace cellstorm::app {

/// One seed's play: every try in order, and whether it got past the last level.
struct SeedPlay {
    uint64_t seed = 0;
    std::vector<TryRecord> tries;
    bool finished = false;
    double gameSeconds = 0;
};

/// Plays one seed from a fresh save in dataDir (from options.startLevel when it is set) until
/// level lastLevel is won (or the level-end budget runs out).
SeedPlay PlaySeed(const Options& options, uint64_t seed, int lastLevel, const std::string& dataDir);
/// The Markdown report of the plays.
std::string FormatLevelReport(const std::vector<SeedPlay>& plays, int firstLevel, int lastLevel,
                              const std::string& command, const std::vector<std::string>& pictures);
/// The pictures the report shows: the PNG files in the folder named like the report, beside it
/// (docs/levels/ for docs/levels.md), as paths relative to the report.
std::vector<std::string> PicturesNextTo(const std::filesystem::path& report);
/// A seed's play, as written by the process that played it and read back by the one that reports.
void WritePlay(const SeedPlay& play, const std::filesystem::path& file);
bool ReadPlay(const std::filesystem::path& file, SeedPlay& play);
/// --report: plays options.reportSeeds seeds (options.reportJobs processes at a time) and writes
/// the report; returns the exit status.
int RunLevelReport(const Options& options);

}  // namespace cellstorm::app
