#!/usr/bin/env bash
# The physics tests on a build whose physics step takes its plain loops instead of the four-wide
# (SSE) ones, so those paths keep building, keep passing, and keep giving the same results: the
# crowd fingerprint printed by the plain build must match the release build's, when that build
# is there. Builds only the engine and the physics tests, in build/scalar.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${CELLSTORM_JOBS:-$(nproc)}"
dir="$root/build/scalar"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELLSTORM_PHYSICS_SCALAR=ON \
  -DCELLSTORM_BENCH=OFF -DCELLSTORM_DESKTOP=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target physics_tests >&2
out="$("$dir/tests/physics_tests" --gtest_brief=1)" || { echo "$out"; exit 1; }
echo "$out" | tail -2
release="$root/build/release/tests/cellstorm_tests"
if [ -x "$release" ]; then
  filter='PhysicsDeterminism.ACrowdLosingMembers*'
  plain="$("$dir/tests/physics_tests" --gtest_filter="$filter" | grep 'physics fingerprint')"
  simd="$("$release" --gtest_filter="$filter" | grep 'physics fingerprint')"
  if [ "$plain" != "$simd" ]; then
    echo "plain loops and SSE paths disagree: $plain (plain) vs $simd (SSE)" >&2
    exit 1
  fi
  echo "plain loops and SSE paths agree: $plain"
fi
