#!/usr/bin/env bash
# Kills the headless game at random moments on one data directory (100 kills, or the number given)
# and checks after each that the save is intact and holds every committed action.
#
#   scripts/kill-test.sh           100 kills (what CI runs)
#   scripts/kill-test.sh 1000      more
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kills="${1:-${CELLSTORM_KILLS:-100}}"
release="$("$root/scripts/build.sh" release cellstorm)"
python3 "$root/scripts/kill_test.py" --binary "$release/app/cellstorm" --kills "$kills"
