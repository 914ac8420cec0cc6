#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the resource generators need; quick when all are present.
# With --windows, also what the Windows build needs: the MinGW-w64 cross compiler and zlib, what fetches and unpacks
# Debian's source packages, Wine to run the tests (with the locale sources its code-page tests compile), and NSIS
# and zip to package. With --arm64, what the 64-bit ARM build needs: Debian's arm64 architecture beside this
# machine's (multiarch), the cross compiler, the arm64 development packages the plug-in and its tests link, and
# QEMU's user mode to run what is built.
set -euo pipefail

mode="${1:-}"

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  juce-modules-source libeigen3-dev nlohmann-json3-dev libfftw3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth lilv-utils liblilv-dev lv2-dev sordi ardour jalv jackd2 xdotool valgrind
  python3-numpy python3-scipy python3-pil python3-fonttools fonts-dejavu-core python3-matplotlib
)
if [ "$mode" = "--windows" ]; then
  packages+=(
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
    wine wine64 nsis zip unzip locales
  )
fi
if [ "$mode" = "--arm64" ]; then
  # libstdc++6:arm64 is the C++ runtime the built programs load under QEMU (the cross compiler's own copy lies
  # outside the arm64 library folders); the rest is what the plug-in, its tests and the lilv host link.
  packages+=(
    crossbuild-essential-arm64 qemu-user dpkg-dev libstdc++6:arm64
    libfftw3-dev:arm64 liblilv-dev:arm64 lv2-dev:arm64 libfreetype-dev:arm64 libfontconfig-dev:arm64
    libasound2-dev:arm64 libjpeg-dev:arm64 libpng-dev:arm64 libflac-dev:arm64 libvorbis-dev:arm64
    libgtest-dev:arm64 libgmock-dev:arm64
  )
fi

# as_root COMMAND [ARG ...]: runs the command as root, through sudo when not root already.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "setup: need root or sudo to run: $*" >&2
    return 1
  fi
}

# Multiarch: arm64 packages come from the same archive once dpkg knows the architecture.
if [ "$mode" = "--arm64" ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "setup: adding Debian's arm64 architecture beside $(dpkg --print-architecture) (dpkg --add-architecture arm64)"
  as_root dpkg --add-architecture arm64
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

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -qq
if [ "$mode" = "--arm64" ]; then
  # An arm64 library must be the same version as this machine's copy, so apt may upgrade native packages; it prints
  # every package it installs or upgrades, and is never allowed to remove one to satisfy a request.
  echo "setup: apt lists below every package it installs or upgrades; it may remove none (--no-remove)"
  quiet=-q
else
  quiet=-qq
fi
as_root apt-get install -y $quiet --no-install-recommends --no-remove "${missing[@]}" \
  || { echo "setup: apt-get failed; check the package archive is reachable, then run this script again" >&2; exit 1; }
