#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the resource generators need; quick when all are present.
# With --windows, also what the Windows build needs: the MinGW-w64 cross compiler and zlib, what fetches and unpacks
# Debian's source packages, Wine to run the tests (with the locale sources its code-page tests compile), and NSIS
# and zip to package.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  juce-modules-source libeigen3-dev nlohmann-json3-dev libfftw3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth lilv-utils lv2-dev sordi ardour jalv jackd2 xdotool
  python3-numpy python3-scipy python3-pil python3-fonttools fonts-dejavu-core python3-matplotlib
)
if [ "${1:-}" = "--windows" ]; then
  packages+=(
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
    wine wine64 nsis zip unzip locales
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" \
  || { echo "setup: apt-get failed; check the package archive is reachable, then run this script again" >&2; exit 1; }
