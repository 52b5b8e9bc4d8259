#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release suite, the same suite under the
# address and undefined-behaviour sanitizers, every target built with clang 14 and its suite, and
# the thread-sanitizer run of the tests that load scenes in the background (scripts/tsan.sh), the
# fuzz targets for 60 s each (scripts/fuzz.sh), 100 random kills of the game (scripts/kill-test.sh)
# and the browser flavour in headless Chromium (scripts/web-test.sh). Each stage prints its wall and
# CPU time, so the CI budget (45 minutes on 2 cores) can be checked. CELLSTORM_SKIP_<STAGE>=1 leaves
# a stage out (SANITIZE, CLANG, TSAN, FUZZ, KILL, WEB).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
jobs="${CELLSTORM_JOBS:-$(nproc)}"
export CELLSTORM_JOBS="$jobs"

# stage NAME COMMAND...: runs the command and reports "stage NAME: wall W s, cpu C s".
stage() {
  local name="$1" report
  shift
  report="$(mktemp)"
  /usr/bin/time -f "%e %U %S" -o "$report" "$@"
  read -r wall user sys <"$report"
  rm -f "$report"
  echo "stage $name: wall ${wall} s, cpu $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') s" >&2
}

# Each flavour is built first and its suite run after: a build that fails must fail the stage (a
# failing command inside "$(...)" as an argument is not seen by set -e), and a suite that finds no
# test is an error, never a pass.
suite() {
  local flavour="$1" dir
  shift
  dir="$("$root/scripts/build.sh" "$flavour")" || return 1
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" "$@"
}
release() { suite release; }
# A test that fails is run once more here: LeakSanitizer's exit-time tracer has been seen to crash
# (signal 11 in StopTheWorld) after a passing desktop test on a heavily loaded machine; a real
# failure fails twice.
sanitized() {
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    suite sanitize --repeat until-pass:2
}
clang() { suite clang; }
export root jobs
export -f suite release sanitized clang

stage release bash -c release
stage physics-scalar "$root/scripts/test-physics-scalar.sh"
if [ "${CELLSTORM_SKIP_WEB:-0}" != "1" ]; then stage web "$root/scripts/web-test.sh"; fi
if [ "${CELLSTORM_SKIP_SANITIZE:-0}" != "1" ]; then stage sanitize bash -c sanitized; fi
if [ "${CELLSTORM_SKIP_CLANG:-0}" != "1" ]; then stage clang bash -c clang; fi
if [ "${CELLSTORM_SKIP_TSAN:-0}" != "1" ]; then stage tsan "$root/scripts/tsan.sh"; fi
if [ "${CELLSTORM_SKIP_FUZZ:-0}" != "1" ]; then stage fuzz "$root/scripts/fuzz.sh" "${CELLSTORM_FUZZ_SECONDS:-60}"; fi
if [ "${CELLSTORM_SKIP_KILL:-0}" != "1" ]; then stage kill "$root/scripts/kill-test.sh" "${CELLSTORM_KILLS:-100}"; fi
