#pragma once

#include "app/common/Options.h"

namespace cellstorm::app {
/// Runs the game without a window at a fixed frame rate; returns the process exit code.
int RunHeadless(const Options& options);
}  // namespace cellstorm::app
