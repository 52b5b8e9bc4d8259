#!/usr/bin/env bash
# The browser flavour's test: builds it (scripts/web.sh, which installs emscripten, chromium and
# ccache and fetches Debian's SDL2 and Dear ImGui sources when they are missing), then plays it in
# headless Chromium against the native release build (tests/web/browser_test.py): the autopilot's
# three levels, a reload, a damaged store, and two running levels drawn in the page.
#
# The first build on a machine compiles SDL2 and Dear ImGui to WebAssembly and keeps them, and the
# game's compiled objects (ccache), outside the clone in CELLSTORM_WEB_CACHE (default
# ~/.cache/cellstorm-web); a later run, in any clone, compiles only what changed. Without that
# folder the run builds everything and still passes, only slower (docs/web.md has both times).
#
# Extra arguments go to browser_test.py: --figures also prints the page's figures for the README
# (download size, first frame, frame times with 500 and 2,000 members); --keep keeps the pictures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
start=$(date +%s)
web="$("$root/scripts/web.sh")"
release="$root/build/release"
[ -x "$release/app/cellstorm" ] || release="$("$root/scripts/build.sh" release)"
echo "web test: built in $(($(date +%s) - start)) s"
python3 "$root/tests/web/browser_test.py" --web "$web" --native "$release/app/cellstorm" \
  --content "$root/content" --examples "$root/docs/examples" "$@"
echo "web test: $(($(date +%s) - start)) s in all"
