#!/usr/bin/env bash
# Pictures of a few levels for docs/levels.md: each level started from the menu with the crowd
# running straight, caught just before the block it introduces. Needs a release build; runs with
# no display (SDL's offscreen driver). Then regenerate the report, which shows what is in
# docs/levels/:
#   scripts/level_shots.sh && build/release/app/cellstorm --headless --bot --levels 30 --report docs/levels.md
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/release/app/cellstorm
out=docs/levels
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# level, frames at 60 per second, what the picture shows (the file name says it)
shots=(
  "2 420 spinning-blades"
  "3 720 the-stack-tutorial-before-a-low-wall"
  "7 420 a-side-button-and-thorns"
  "8 607 a-gap-in-the-middle"
  "12 945 sliders"
  "14 660 a-narrow-lane"
)
rm -f "$out"/*.png
for shot in "${shots[@]}"; do
  read -r level frames name <<<"$shot"
  file="$(printf '%s/level_%02d-%s.png' "$out" "$level" "$name")"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bin" --screenshot "$file" --frames "$frames" \
    --scenario docs/examples/start-only.json --level "$level" --size 270x480 --data-dir "$tmp/$level" 2>/dev/null
  echo "$file"
done
