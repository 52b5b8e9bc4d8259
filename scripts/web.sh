#!/usr/bin/env bash
# Builds the browser flavour of the game (WebAssembly + WebGL 2) into build/web/: cellstorm.html,
# cellstorm.js, cellstorm.wasm and cellstorm.data (the content, packed). With --serve it then
# serves that folder on http://127.0.0.1:PORT/cellstorm.html (PORT: CELLSTORM_WEB_PORT or 8080;
# CELLSTORM_WEB_BIND=0.0.0.0 lets a phone on the same network open it).
#
# Installs what is missing: Debian's emscripten, chromium (for the browser test) and dpkg-dev, and
# fetches Debian's source packages of SDL2 and Dear ImGui with apt-get source into the build folder
# (adding deb-src entries for the configured archive when there are none). The two libraries,
# compiled to WebAssembly, are kept outside the clone in CELLSTORM_WEB_CACHE (default
# ~/.cache/cellstorm-web), one folder per library version and emscripten version, so a second build
# (or a fresh clone on the same machine) compiles only the game; the game's own objects go through
# ccache, whose store is in the same folder, so a fresh clone recompiles only what changed.
set -euo pipefail
shopt -s inherit_errexit
root="$(cd "$(dirname "$0")/.." && pwd)"
serve=0
for arg in "$@"; do
  case "$arg" in
    --serve) serve=1 ;;
    *) echo "usage: scripts/web.sh [--serve]" >&2; exit 2 ;;
  esac
done
jobs="${CELLSTORM_JOBS:-$(nproc)}"
out="$root/build/web"
deps="$root/build/web-deps"
cache="${CELLSTORM_WEB_CACHE:-$HOME/.cache/cellstorm-web}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Headers the game uses on both flavours; deps.sh installs them for the native build. Only the
# build folder goes to standard output (scripts/web-test.sh reads it).
"$root/scripts/deps.sh" >&2

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in emscripten chromium dpkg-dev python3 ccache; do installed "$p" || missing+=("$p"); done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  $SUDO apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >&2
fi

# emscripten's JavaScript tools need Debian's node modules (node-acorn and the like), which a node
# from elsewhere does not look for.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# deb-src entries mirroring the configured binary archives, once.
have_deb_src() {
  grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list && return 0
  grep -qsE '^[[:space:]]*Types:.*deb-src' /etc/apt/sources.list.d/*.sources && return 0
  return 1
}
add_deb_src() {
  local tmp
  tmp="$(mktemp)"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 files: the same stanzas with Types: deb-src.
    awk '/^[[:space:]]*Types:/ { print "Types: deb-src"; next } { print }' "$f" >>"$tmp"
    echo >>"$tmp"
  done
  if grep -q 'Types: deb-src' "$tmp"; then
    $SUDO cp "$tmp" /etc/apt/sources.list.d/cellstorm-deb-src.sources
  else
    : >"$tmp"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      grep -v 'cdrom:' "$f" | sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' >>"$tmp"
    done
    $SUDO cp "$tmp" /etc/apt/sources.list.d/cellstorm-deb-src.list
  fi
  rm -f "$tmp"
  $SUDO apt-get update -qq >&2
}

# The source version that matches the installed headers (the same SDL2 and ImGui as the desktop).
# A binary rebuild's "+bN" is not part of the source version.
version_of() { dpkg-query -W -f='${Version}' "$1" | sed 's/+b[0-9]*$//'; }
sdl_version="$(version_of libsdl2-dev)"
imgui_version="$(version_of libimgui-dev)"
em_version="$(emcc --version | sed -n '1s/.* \([0-9][0-9.]*\) .*/\1/p')"
sdl_prefix="$cache/sdl2-${sdl_version}-em${em_version}"
imgui_prefix="$cache/imgui-${imgui_version}-em${em_version}"

# Fetches one source package into the build folder and prints the folder it unpacked to.
fetch_source() {
  local package="$1" version="$2" dir="$deps/src/$1-$2"
  if [ ! -f "$dir/.unpacked" ]; then
    have_deb_src || add_deb_src
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq "$package=$version" >&2)
    touch "$dir/.unpacked"
  fi
  local unpacked
  unpacked="$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1)"
  [ -n "$unpacked" ] || { echo "apt-get source $package=$version unpacked nothing" >&2; exit 1; }
  echo "$unpacked"
}

if [ ! -f "$sdl_prefix/.built" ]; then
  src="$(fetch_source libsdl2 "$sdl_version")"
  echo "Building SDL2 $sdl_version for WebAssembly" >&2
  rm -rf "$deps/sdl2-build" "$sdl_prefix"
  emcmake cmake -S "$src" -B "$deps/sdl2-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DCMAKE_INSTALL_PREFIX="$sdl_prefix" >/dev/null
  cmake --build "$deps/sdl2-build" -j "$jobs" >&2
  cmake --install "$deps/sdl2-build" >/dev/null
  touch "$sdl_prefix/.built"
fi

if [ ! -f "$imgui_prefix/.built" ]; then
  src="$(fetch_source imgui "$imgui_version")"
  echo "Building Dear ImGui $imgui_version for WebAssembly" >&2
  rm -rf "$deps/imgui-build" "$imgui_prefix"
  mkdir -p "$deps/imgui-build" "$imgui_prefix/include/backends" "$imgui_prefix/lib"
  objects=()
  pids=()
  for f in imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp imgui_demo.cpp \
           backends/imgui_impl_sdl.cpp backends/imgui_impl_opengl3.cpp; do
    o="$deps/imgui-build/$(basename "$f" .cpp).o"
    em++ -O2 -std=c++17 -I"$src" -I"$sdl_prefix/include/SDL2" -DIMGUI_IMPL_OPENGL_ES3 \
      -c "$src/$f" -o "$o" &
    pids+=($!)
    objects+=("$o")
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  emar rcs "$imgui_prefix/lib/libimgui.a" "${objects[@]}"
  cp "$src"/imgui.h "$src"/imconfig.h "$src"/imgui_internal.h "$src"/imstb_*.h "$imgui_prefix/include/"
  cp "$src"/backends/imgui_impl_sdl.h "$src"/backends/imgui_impl_opengl3.h "$src"/backends/imgui_impl_opengl3_loader.h \
    "$imgui_prefix/include/backends/" 2>/dev/null || \
    cp "$src"/backends/imgui_impl_sdl.h "$src"/backends/imgui_impl_opengl3.h "$imgui_prefix/include/backends/"
  touch "$imgui_prefix/.built"
fi

echo "Building the game for WebAssembly" >&2
export CCACHE_DIR="${CCACHE_DIR:-$cache/ccache}" CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-2G}"
# A clone elsewhere compiles the same sources under another path; the objects are the same.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
emcmake cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELLSTORM_WEB=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCELLSTORM_WEB_SDL2="$sdl_prefix" -DCELLSTORM_WEB_IMGUI="$imgui_prefix" >/dev/null
cmake --build "$out" -j "$jobs" >&2
echo "$out"

if ((serve)); then
  port="${CELLSTORM_WEB_PORT:-8080}"
  bind="${CELLSTORM_WEB_BIND:-127.0.0.1}"
  echo "Serving http://$bind:$port/cellstorm.html (Ctrl-C stops)" >&2
  exec python3 -m http.server "$port" --bind "$bind" --directory "$out"
fi
