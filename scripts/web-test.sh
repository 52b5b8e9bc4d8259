#!/usr/bin/env bash
# The browser flavour's test: builds it (scripts/web.sh, which installs emscripten and chromium),
# then plays it in headless Chromium against the native release build (tests/web/browser_test.py).
#
# The first build on a machine compiles SDL2 and Dear ImGui from Debian's sources to WebAssembly
# (about 10 minutes on 2 cores) and keeps them outside the clone in CELLSTORM_WEB_CACHE; later
# builds compile only the game. In CI (CI=true) the test therefore runs when those libraries are
# already in the cache, or when CELLSTORM_WEB_TEST=1 asks for the full run; otherwise it says so
# and passes over. CELLSTORM_WEB_TEST=0 skips it everywhere. --figures also prints the page's
# figures for the README (download size, first frame, frame times).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${CELLSTORM_WEB_TEST:-auto}"
if [ "$mode" = "0" ]; then
  echo "web test: skipped (CELLSTORM_WEB_TEST=0)"
  exit 0
fi
cache="${CELLSTORM_WEB_CACHE:-$HOME/.cache/cellstorm-web}"
if [ "$mode" = "auto" ] && [ "${CI:-}" = "true" ] && ! ls "$cache"/sdl2-*/.built "$cache"/imgui-*/.built >/dev/null 2>&1; then
  echo "web test: skipped in CI without the WebAssembly SDL2 and ImGui in $cache (CELLSTORM_WEB_TEST=1 builds them)"
  exit 0
fi
start=$(date +%s)
web="$("$root/scripts/web.sh")"
release="$root/build/release"
[ -x "$release/app/cellstorm" ] || release="$("$root/scripts/build.sh" release)"
echo "web test: built in $(( $(date +%s) - start )) s"
python3 "$root/tests/web/browser_test.py" --web "$web" --native "$release/app/cellstorm" \
  --content "$root/content" --examples "$root/docs/examples" "$@"
echo "web test: $(( $(date +%s) - start )) s in all"
