#!/usr/bin/env bash
# Configures and builds one flavour: release (default), sanitize, clang (clang 14, every target),
# tsan (thread sanitizer, tests only) or fuzz (the libFuzzer targets of tests/fuzz). Extra arguments
# are build targets. Prints the build directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-release}"
jobs="${CELLSTORM_JOBS:-$(nproc)}"
# The sanitizer flavours compile at -O1 with line tables only: half the compile time of -O2 with
# full debug information, and a sanitizer's report still names every frame's file and line.
checked="-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
case "$flavour" in
  release) dir="$root/build/release"; extra=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) dir="$root/build/sanitize"; extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "$checked" -DCELLSTORM_SANITIZE=ON -DCELLSTORM_BENCH=OFF) ;;
  tsan) dir="$root/build/tsan"; extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "$checked" -DCELLSTORM_TSAN=ON -DCELLSTORM_BENCH=OFF -DCELLSTORM_DESKTOP=OFF) ;;
  clang) dir="$root/build/clang"; extra=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 -DCELLSTORM_CHECKS=ON) ;;
  fuzz) dir="$root/build/fuzz"; extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "$checked" -DCMAKE_CXX_COMPILER=clang++-14 -DCELLSTORM_FUZZ=ON -DCELLSTORM_TESTS=OFF -DCELLSTORM_BENCH=OFF -DCELLSTORM_DESKTOP=OFF) ;;
  *) echo "unknown flavour $flavour" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" -G Ninja "${extra[@]}" >/dev/null
shift || true
cmake --build "$dir" -j "$jobs" ${1:+--target "$@"} >&2
echo "$dir"
