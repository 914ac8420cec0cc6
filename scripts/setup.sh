#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the resource generators need; quick when all are present.
# The Linux binaries are built against a Debian 11 root made by scripts/debian11-root.sh (mmdebstrap), which
# holds the libraries they link; this machine provides the compilers, JUCE and the tools.
# With --windows, also what the Windows build needs: the MinGW-w64 cross compiler and zlib, what fetches and unpacks
# Debian's source packages, Wine to run the tests (with the locale sources its code-page tests compile), and NSIS
# and zip to package. With --arm64, what the 64-bit ARM build needs: the cross compiler and QEMU's user mode to
# run what is built (the arm64 libraries come from the Debian 11 arm64 root, not from this machine).
set -euo pipefail

mode="${1:-}"

packages=(
  build-essential cmake ninja-build pkg-config ccache git mmdebstrap arch-test dpkg-dev
  juce-modules-source libeigen3-dev nlohmann-json3-dev libfftw3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth lilv-utils liblilv-dev lv2-dev sordi ardour jalv jackd2 xdotool chromium libjs-mustache valgrind
  libjack-jackd2-dev sndfile-tools lintian desktop-file-utils appstream
  python3-numpy python3-scipy python3-pil python3-fonttools fonts-dejavu-core python3-matplotlib
)
if [ "$mode" = "--windows" ]; then
  packages+=(
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
    wine wine64 nsis zip unzip locales
  )
fi
if [ "$mode" = "--arm64" ]; then
  packages+=(crossbuild-essential-arm64 qemu-user)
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
as_root apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}" \
  || { echo "setup: apt-get failed; check the package archive is reachable, then run this script again" >&2; exit 1; }
