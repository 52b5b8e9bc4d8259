#!/usr/bin/env bash
# Installs what is missing, builds the release flavour and starts the game. Arguments are passed
# to the game (for example --headless --bot --levels 3).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
release="$("$root/scripts/build.sh" release)"
exec "$release/app/cellstorm" --content "$root/content" "$@"
