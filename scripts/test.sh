#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release suite, then the same suite
# under the address and undefined-behaviour sanitizers, then every target built with clang 14 and
# its suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
jobs="${CELLSTORM_JOBS:-$(nproc)}"

release="$("$root/scripts/build.sh" release)"
ctest --test-dir "$release" --output-on-failure -j "$jobs"
"$root/scripts/test-physics-scalar.sh"

if [ "${CELLSTORM_SKIP_SANITIZE:-0}" != "1" ]; then
  sanitize="$("$root/scripts/build.sh" sanitize)"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$sanitize" --output-on-failure -j "$jobs"
fi

if [ "${CELLSTORM_SKIP_CLANG:-0}" != "1" ]; then
  clang="$("$root/scripts/build.sh" clang)"
  ctest --test-dir "$clang" --output-on-failure -j "$jobs"
fi
