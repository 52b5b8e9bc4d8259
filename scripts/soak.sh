#!/usr/bin/env bash
# The long run, by hand or nightly (not in CI): 1,000 level ends headless in the release build, once
# per advertising mode, reporting the level ends, the distinct levels reached and the resident
# memory at the first level end and at the last (at most 10 % more), and the peak against a
# 100-level run's (at most 10 % more). A run that reaches no level end for two minutes is reported
# as stuck. The wall clock starts at a fixed time.
#
#   scripts/soak.sh [LEVELS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
levels="${1:-1000}"
release="${CELLSTORM_RELEASE_DIR:-$("$root/scripts/build.sh" release cellstorm)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
peak_kb() { awk '/^VmHWM/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

status=0
for ads in normal fail none; do
  out="$work/$ads.txt"
  "$release/app/cellstorm" --headless --bot --levels "$levels" --seed 7 --ads "$ads" \
    --clock-start "06/01/2025 10:00:00" --data-dir "$work/data-$ads" >"$out" 2>"$work/$ads.err" &
  pid=$!
  first=0 last=0 peak=0 seen=0 quiet=0
  while kill -0 "$pid" 2>/dev/null; do
    # A run that reaches no level end for two minutes is stuck: say where, and stop it.
    n="$(wc -l <"$out")"
    if [ "$n" -ne "$seen" ]; then seen="$n" quiet=0; else quiet=$((quiet + 1)); fi
    if [ "$quiet" -ge 600 ]; then
      echo "$ads: STUCK after $n level ends (last: $(tail -1 "$out")); stopped"
      kill "$pid"; status=1
      break
    fi
    now="$(rss_kb "$pid")"
    [ "${now:-0}" -gt 0 ] && last="$now"
    p="$(peak_kb "$pid")"; [ "${p:-0}" -gt 0 ] && peak="$p"
    if [ "$first" -eq 0 ] && [ -s "$out" ]; then first="$last"; fi
    sleep 0.2
  done
  wait "$pid" || { echo "$ads: the run failed: $(tail -3 "$work/$ads.err")"; status=1; }
  rm -rf "$work/data-$ads"
  ends="$(grep -c '^level ' "$out" || true)"
  distinct="$(grep -o '^level [0-9]*' "$out" | sort -u | wc -l)"
  # A 100-level run of the same seed for the peak comparison.
  /usr/bin/time -f '%M' -o "$work/peak100" "$release/app/cellstorm" --headless --bot --levels 100 --seed 7 \
    --ads "$ads" --clock-start "06/01/2025 10:00:00" --data-dir "$work/short-$ads" >/dev/null 2>&1 || true
  # time(1) puts a line before the figure when the run exits with an error.
  peak100="$(tail -n 1 "$work/peak100")"
  limit=$((first + first / 10))
  verdict="ok"
  [ "$last" -le "$limit" ] || { verdict="GREW"; status=1; }
  # The peak of the long run may stand at most 10 % above the short run's.
  peak_verdict="ok"
  [ "$peak" -le $((peak100 + peak100 / 10)) ] || { peak_verdict="ABOVE"; status=1; }
  mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
  echo "$ads: $ends level ends, $distinct distinct levels, RSS first $(mb "$first") MB, last $(mb "$last") MB ($verdict), peak $(mb "$peak") MB against $(mb "$peak100") MB for 100 levels ($peak_verdict)"
done
exit $status
