#!/usr/bin/env bash
# Makes the pictures in docs/art/ with the screenshot command (SDL's offscreen driver, no display):
# a running level on a bright and on a dark theme, an enemy fight, each boss, the victory building
# with its fireworks, the blood tunnel and the island. Each picture starts from a seeded progress
# store (level, crowd size, unlocked parts); the moment to take it is found by playing the same
# input headless first and reading the trace.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$(CELLSTORM_JOBS="${CELLSTORM_JOBS:-4}" "$root/scripts/build.sh" release 2>/dev/null)"
bin="$dir/app/cellstorm"
out="$root/docs/art"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

cat > "$work/run.json" <<'JSON'
{ "events": [
  { "at": 0.5, "type": "click", "path": "UI/Menu UI/Start Button" },
  { "at": 1.0, "type": "press", "x": 270, "y": 300 }
] }
JSON
# stack AT: the run input, and a swipe up at AT seconds that stacks the crowd into a tower to pass
# a low wall (levels that have one before their boss). Prints the file's path.
stack() {
  local f="$work/stack$1.json"
  awk -v t="$1" 'BEGIN {
    printf "{ \"events\": [\n"
    printf "  { \"at\": 0.5, \"type\": \"click\", \"path\": \"UI/Menu UI/Start Button\" },\n"
    printf "  { \"at\": 1.0, \"type\": \"press\", \"x\": 270, \"y\": 300 },\n"
    printf "  { \"at\": %.1f, \"type\": \"release\", \"x\": 270, \"y\": 300 },\n", t
    printf "  { \"at\": %.1f, \"type\": \"press\", \"x\": 270, \"y\": 300 },\n", t + 0.1
    printf "  { \"at\": %.1f, \"type\": \"move\", \"x\": 270, \"y\": 500 },\n", t + 0.3
    printf "  { \"at\": %.1f, \"type\": \"release\", \"x\": 270, \"y\": 500 },\n", t + 0.5
    printf "  { \"at\": %.1f, \"type\": \"press\", \"x\": 270, \"y\": 300 }\n] }\n", t + 0.6
  }' > "$f"
  echo "$f"
}
cat > "$work/island.json" <<'JSON'
{ "events": [ { "at": 0.5, "type": "click", "path": "UI/Menu UI/Island Button" } ] }
JSON

# seed NAME LEVEL START_CELLS [UNLOCKED_PARTS_JSON]: a fresh progress store in $work/NAME.
seed() {
  local d="$work/$1"
  rm -rf "$d" && mkdir -p "$d"
  sqlite3 "$d/prefs.sqlite" "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL CHECK (kind IN (0, 1)), int_value INTEGER, text_value TEXT) WITHOUT ROWID; PRAGMA user_version=1;
    INSERT INTO prefs VALUES ('Level', 0, $2, NULL), ('StartCells', 0, $3, NULL), ('Count', 0, 3, NULL), ('Point', 0, 500, NULL);"
  if [ -n "${4:-}" ]; then sqlite3 "$d/prefs.sqlite" "INSERT INTO prefs VALUES ('UnlockedBodyParts', 1, NULL, '$4');"; fi
}

# frame_of LEVEL START_CELLS PATTERN [NTH] [SCENARIO]: the frame of the NTH trace line (default 1)
# matching PATTERN when the run input (or SCENARIO) is played headless.
frame_of() {
  seed trace "$1" "$2"
  "$bin" --headless --scenario "${5:-$work/run.json}" --seconds 90 --levels 1 --seed 1 --data-dir "$work/trace" \
    --trace "$work/trace.jsonl" >/dev/null 2>&1 || true
  local frame
  frame=$(grep -E "$3" "$work/trace.jsonl" | sed -n "${4:-1}p" | sed 's/.*"frame":\([0-9]*\).*/\1/')
  echo "${frame:-0}"
}

# shot NAME LEVEL START_CELLS FRAMES [SCENARIO] [UNLOCKED]; with names given on the command line,
# only those pictures are made.
only=" $* "
shot() {
  if [ "$only" != "  " ] && [[ "$only" != *" $1 "* ]]; then return; fi
  if [ "$4" -le 0 ]; then echo "no moment found for $1" >&2; return 1; fi
  seed "$1" "$2" "$3" "${6:-}"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bin" --screenshot "$out/$1.png" --frames "$4" \
    --scenario "${5:-$work/run.json}" --data-dir "$work/$1" --seed 1 >/dev/null 2>&1
  echo "docs/art/$1.png"
}

shot running_bright 1 30 600
shot running_dark 6 30 600
fight=$(frame_of 4 5 '"Unit Lost"')
shot enemy_fight 4 5 "$((fight - 8))"
# level:boss:cells[:seconds of the swipe that stacks the crowd for a low wall]
for boss in 5:bacteria:120 10:fungus:120 15:germ:120:22 20:phage:120 25:virus:300:20.5; do
  IFS=: read -r level name cells at <<< "$boss"
  input="$work/run.json"
  if [ -n "$at" ]; then input="$(stack "$at")"; fi
  hit=$(frame_of "$level" "$cells" '"Boss Hit"' 1 "$input")
  shot "boss_$name" "$level" "$cells" "$((hit - 8))" "$input"
done
die=$(frame_of 5 120 '"Boss Die"')
shot victory_building 5 120 "$((die + 164))"
end=$(frame_of 1 60 '"kind":"level"')
shot blood_tunnel 1 60 "$((end - 140))"
shot island 12 1 200 "$work/island.json" '{"Items":[0,1,4,5]}'
