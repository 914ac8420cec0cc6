#!/usr/bin/env bash
# Cross-builds the libraries the Windows build links and MinGW-w64 has no Debian package for (FFTW, libpng,
# libjpeg-turbo) from Debian's own source packages, into a cache outside the tree. Each library is kept under its
# Debian version and a hash of its recipe (scripts/source-packages.sh). Prints the install prefixes, separated by
# ';' (a CMake list), as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

cache="${DIRAZOZU2_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dirazozu2/windows}"
toolchain="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake"
triplet=x86_64-w64-mingw32
jobs="$(nproc)"
# What every recipe is built with, so a new compiler rebuilds them.
compiler_version="$($triplet-gcc-posix --version | head -n 1)"
# GCC for Windows cannot align the stack for AVX spills (see the toolchain file).
cross_cflags="-O2 -Wa,-muse-unaligned-vector-move"

say() { echo "windows-libraries: $*" >&2; }

source scripts/source-packages.sh
recipe_extra="$compiler_version $cross_cflags"

build_fftw3() {
  local source="$1" prefix="$2" precision
  # Single precision runs the convolution, with every SIMD set a Windows machine may have; double precision only
  # rebuilds the band responses while preparing, so plain code serves.
  for precision in float double; do
    local options=(--host=$triplet --prefix="$prefix" --enable-static --disable-shared --disable-fortran
                   --disable-doc --with-our-malloc)
    [ "$precision" = float ] && options+=(--enable-float --enable-sse2 --enable-avx --enable-avx2)
    rm -rf "$source/build-$precision" && mkdir "$source/build-$precision"
    (cd "$source/build-$precision" \
      && ../configure "${options[@]}" CC=$triplet-gcc-posix CFLAGS="$cross_cflags" >/dev/null \
      && make -j"$jobs" >/dev/null && make install >/dev/null)
  done
}

build_libpng1.6() {
  local source="$1" prefix="$2"
  cmake -S "$source" -B "$source/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON >/dev/null
  cmake --build "$source/build" -j "$jobs" >/dev/null && cmake --install "$source/build" >/dev/null
}

build_libjpeg-turbo() {
  local source="$1" prefix="$2"
  # No SIMD: it needs nasm, and the plug-in decodes no JPEG on any path that matters for speed.
  cmake -S "$source" -B "$source/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DWITH_JAVA=OFF >/dev/null
  cmake --build "$source/build" -j "$jobs" >/dev/null && cmake --install "$source/build" >/dev/null
  # JUCE's loader reads libjpeg's internals (it defines JPEG_INTERNALS), which the install leaves out.
  cp "$source/jpegint.h" "$prefix/include/"
  # The Windows jconfig.h leaves out its boolean type when windows.h came first (which has one of its own), but
  # JUCE reads the library's headers inside a namespace of its own, where that one is not seen.
  sed -i 's/^#ifndef __RPCNDR_H__.*$/#if 1 \/* boolean always declared here: see windows-libraries.sh *\//' \
    "$prefix/include/jconfig.h"
}

prepare_apt
prefixes=()
for package in libpng1.6 libjpeg-turbo fftw3; do
  prefixes+=("$(build_library "$package")")
done
(IFS=';'; echo "${prefixes[*]}")
