#!/usr/bin/env bash
# The thread-sanitizer run: the tests that parse scenes on a worker thread while frames go on
# (content loading, the island's load and unload, the game manager's load routine), three times
# over so more interleavings are seen. Builds only that test binary.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
dir="$("$root/scripts/build.sh" tsan background_load_tests)"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$dir/tests/background_load_tests" --gtest_repeat=3 --gtest_brief=1
