#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14, address and undefined-behaviour sanitizers) and runs each
# for a bounded time from the seed corpus in tests/fuzz/corpus. Fails when any target finds a crash,
# a sanitizer report, a leak or a hang; the input that did it is kept in build/fuzz/findings/.
#
#   scripts/fuzz.sh            60 s per target, one after the other (what CI runs)
#   scripts/fuzz.sh 1800 -j    30 minutes per target, all at once, one core each
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-${CELLSTORM_FUZZ_SECONDS:-60}}"
parallel="${2:-}"
dir="$("$root/scripts/build.sh" fuzz)"
findings="$dir/findings"
mkdir -p "$findings"
targets=(fuzz_content fuzz_scenario fuzz_prefs)

run() {
  local target="$1" corpus
  corpus="$(mktemp -d)"
  cp "$root/tests/fuzz/corpus/${target#fuzz_}/"* "$corpus/"
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  if "$dir/tests/fuzz/$target" "$corpus" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
      >"$findings/$target.log" 2>&1; then
    echo "$target: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$findings/$target.log" | grep -o '[0-9]*$') runs in ${seconds} s, nothing found"
    rm -rf "$corpus"
  else
    echo "$target: FOUND A PROBLEM (log: $findings/$target.log)"
    grep -m5 -E 'ERROR|SUMMARY|Test unit written' "$findings/$target.log" || true
    rm -rf "$corpus"
    return 1
  fi
}

status=0
if [ "$parallel" = "-j" ]; then
  pids=()
  for t in "${targets[@]}"; do run "$t" & pids+=($!); done
  for p in "${pids[@]}"; do wait "$p" || status=1; done
else
  for t in "${targets[@]}"; do run "$t" || status=1; done
fi
exit $status
