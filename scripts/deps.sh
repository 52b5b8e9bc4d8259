#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the desktop player need (once).
set -euo pipefail
packages=(
  cmake g++ clang-14 libclang-rt-14-dev ninja-build pkg-config git python3 time sqlite3
  libglm-dev nlohmann-json3-dev libfmt-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libbullet-dev libbox2d-dev
  libtinygltf-dev libsdl2-dev libepoxy-dev libimgui-dev libstb-dev fonts-dejavu-core libgl1-mesa-dri libegl1 libegl-mesa0
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
