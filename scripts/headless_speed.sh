#!/usr/bin/env bash
# How much faster than real time the headless runner plays: the bot's 30-level run (or the level
# ends given as the first argument), game seconds per wall second. Needs a release build.
#   scripts/headless_speed.sh [LEVEL_ENDS] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
ends="${1:-30}"
seed="${2:-1}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
start=$(date +%s.%N)
build/release/app/cellstorm --headless --bot --levels "$ends" --seed "$seed" --data-dir "$tmp" >"$tmp/out.txt"
end=$(date +%s.%N)
# The last summary line ends with the game seconds played so far ("..., 612.35 s").
game=$(tail -n 1 "$tmp/out.txt" | sed -E 's/.*, ([0-9.]+) s$/\1/')
awk -v g="$game" -v s="$start" -v e="$end" -v n="$ends" \
  'BEGIN { w = e - s; printf "%d level ends: %.1f s of game time in %.2f s of wall time: %.0fx real time\n", n, g, w, g / w }'
