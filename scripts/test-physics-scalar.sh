#!/usr/bin/env bash
# The physics tests on a build whose physics step takes its plain loops instead of the four-wide
# (SSE) ones, so those paths keep building and keep giving the same results. Builds only the
# engine and the physics tests, in build/scalar.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${CELLSTORM_JOBS:-$(nproc)}"
dir="$root/build/scalar"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELLSTORM_PHYSICS_SCALAR=ON \
  -DCELLSTORM_BENCH=OFF -DCELLSTORM_DESKTOP=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target physics_tests >&2
"$dir/tests/physics_tests" --gtest_brief=1
