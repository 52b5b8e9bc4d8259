#pragma once

#include "app/common/Options.h"

namespace cellstorm::app {
struct LevelEndRecord;
/// Prints a level end's summary line on stdout: "level 3: victory, reward 120, members 14, coins 460, 61.23 s".
void PrintSummary(const LevelEndRecord& record);
/// Runs the game without a window at a fixed frame rate; returns the process exit code.
int RunHeadless(const Options& options);
}  // namespace cellstorm::app
