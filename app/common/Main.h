#pragma once

namespace cellstorm::app {
/// The executable's entry point: parses the flags and starts the desktop player or the runner.
int Main(int argc, char** argv);
}  // namespace cellstorm::app
