#!/usr/bin/env bash
# Builds the libraries that a build against the Debian 11 root links and that Debian 11 has no usable static
# library of, from this machine's Debian release's source packages, with the same toolchain and root, into a cache
# outside the tree (scripts/source-packages.sh): libpng and libjpeg-turbo, whose static archives in Debian are
# built for programs only (position independent executables, which cannot go into a shared object), and, for
# x86-64, Google Benchmark, which Debian 11 has as a shared library only. Usage:
#   debian11-libraries.sh amd64|arm64 ROOT_FOLDER
# ROOT_FOLDER is what scripts/debian11-root.sh printed. Prints the install prefixes, separated by ';' (a CMake
# list), as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

arch="${1:-}"
root_folder="${2:-}"
case "$arch" in
  amd64) toolchain=x86_64-linux-gnu; compiler=g++; packages=(libpng1.6 libjpeg-turbo benchmark) ;;
  arm64) toolchain=aarch64-linux-gnu; compiler=aarch64-linux-gnu-g++; packages=(libpng1.6 libjpeg-turbo) ;;
  *) echo "usage: $0 amd64|arm64 ROOT_FOLDER" >&2; exit 2 ;;
esac
[ -f "$root_folder/complete" ] || { echo "usage: $0 amd64|arm64 ROOT_FOLDER (made by scripts/debian11-root.sh)" >&2; exit 2; }
cache="${DIRAZOZU2_DEBIAN11_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dirazozu2/debian11}/libraries-$arch"
jobs="$(nproc)"
say() { echo "debian11-libraries: $*" >&2; }

mkdir -p "$cache"
source scripts/source-packages.sh
toolchain="$PWD/cmake/toolchains/$toolchain.cmake"
configure=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DDIRAZOZU2_DEBIAN11_ROOT="$root_folder"
           -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
# A new compiler, toolchain file or root rebuilds them.
recipe_extra="$($compiler --version | head -n 1) $(sha256sum "$toolchain" cmake/toolchains/debian11-root.cmake | cut -c1-64)
$(basename "$root_folder") ${configure[*]}"

build_libpng1.6() {
  local source="$1" prefix="$2"
  cmake -S "$source" -B "$source/build" "${configure[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF \
    -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON >/dev/null
  cmake --build "$source/build" -j "$jobs" >/dev/null && cmake --install "$source/build" >/dev/null
}

build_libjpeg-turbo() {
  local source="$1" prefix="$2"
  # No SIMD: it needs nasm, and the plug-in decodes no JPEG on any path that matters for speed.
  cmake -S "$source" -B "$source/build" "${configure[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF \
    -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF >/dev/null
  cmake --build "$source/build" -j "$jobs" >/dev/null && cmake --install "$source/build" >/dev/null
  # JUCE's loader reads libjpeg's internals (it defines JPEG_INTERNALS), which the install leaves out.
  cp "$source/jpegint.h" "$prefix/include/"
}

build_benchmark() {
  local source="$1" prefix="$2"
  # As Debian builds it (debian/rules), but static: the version comes from the package, not from git.
  cmake -S "$source" -B "$source/build" "${configure[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBENCHMARK_ENABLE_TESTING=OFF \
    -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON \
    -DGIT_VERSION="$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version | sed 's/-[^-]*$//')" >/dev/null
  cmake --build "$source/build" -j "$jobs" >/dev/null && cmake --install "$source/build" >/dev/null
}

prepare_apt
prefixes=()
for package in "${packages[@]}"; do
  prefixes+=("$(build_library "$package")")
done
(IFS=';'; echo "${prefixes[*]}")
