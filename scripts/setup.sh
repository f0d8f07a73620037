#!/usr/bin/env bash
# Installs the Debian packages Corvane needs to build, test and run.
# Only what is missing is installed, so a prepared machine pays nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev qt6-multimedia-dev libopenmpt-dev
  libqt6opengl6-dev libepoxy-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libjpeg62-turbo-dev libpng-dev libdeflate-dev libimagequant-dev libstb-dev pkg-config nlohmann-json3-dev
  xvfb xauth locales ccache
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js and npm (for the glTF validator) count as there when their commands
# are, whoever installed them: Debian's npm package would clash with a
# Node.js that brings its own npm.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The tests check that number reading and writing ignore a comma-decimal locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "setup: could not generate the de_DE.UTF-8 locale"
fi

# The Khronos glTF validator, for the glTF export's tests: an npm package,
# installed into tools/node_modules (git-ignored) unless it is there already.
root="$(cd "$(dirname "$0")/.." && pwd)"
if command -v npm >/dev/null && [ ! -f "$root/tools/node_modules/gltf-validator/package.json" ]; then
  echo "setup: installing gltf-validator into $root/tools"
  mkdir -p "$root/tools"
  npm install --prefix "$root/tools" --no-audit --no-fund --silent gltf-validator@2.0.0-dev.3.10 >/dev/null ||
    { echo "setup: could not install gltf-validator: the glTF validation test will skip"; [ -z "${CI:-}" ] || exit 1; }
fi
