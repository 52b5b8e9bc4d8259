#!/usr/bin/env bash
# Regenerates the shipped models: every description tools/modelgen/models/NAME.json becomes
# content/models/NAME.glb (the generated files are committed). A model made in a 3D editor and
# exported as glTF binary can replace any of them; nothing else needs to change.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$(CELLSTORM_JOBS="${CELLSTORM_JOBS:-4}" "$root/scripts/build.sh" release 2>/dev/null)"
mkdir -p "$root/content/models"
for description in "$root"/tools/modelgen/models/*.json; do
  name="$(basename "$description" .json)"
  "$dir/tools/modelgen/modelgen" "$description" "$root/content/models/$name.glb"
done
