#!/usr/bin/env bash
# Cross-builds the libraries the Windows build links and MinGW-w64 has no Debian package for (FFTW, libpng,
# libjpeg-turbo) from Debian's own source packages, into a cache outside the tree. Each library is kept under its
# Debian version and a hash of its recipe, so a second run only asks the archive which versions are current.
# Prints the install prefixes, separated by ';' (a CMake list), as its last line.
#
# The source packages are fetched through a private apt configuration in the cache (scripts/debian-sources.sh), so
# the machine's apt configuration is neither needed nor changed.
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

apt_dir="$cache/apt"
source scripts/debian-sources.sh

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

# build_library PACKAGE: prints the prefix holding PACKAGE, building it first unless a build of a current version
# with the same recipe is cached.
build_library() {
  local package="$1" recipe version prefix
  recipe="$( (declare -f "build_$package"; echo "$compiler_version $cross_cflags") | sha256sum | cut -c 1-12)"
  for version in $(versions_of "$package"); do
    prefix="$cache/prefixes/$package-${version//[:~]/_}-$recipe"
    if [ -f "$prefix/.complete" ]; then
      echo "$prefix"; return 0
    fi
    local source="$cache/sources/$package-$version"
    mkdir -p "$cache/sources" "$cache/prefixes"
    if ! fetch_source "$package" "$version" "$source"; then
      say "$package $version could not be fetched; trying an older version"
      continue
    fi
    say "building $package $version for Windows (once; cached in $cache)"
    rm -rf "$prefix"
    local started=$SECONDS
    if ! "build_$package" "$source" "$prefix"; then
      say "building $package $version failed"; return 1
    fi
    touch "$prefix/.complete"
    rm -rf "$source"
    say "built $package $version in $(( SECONDS - started )) s"
    echo "$prefix"; return 0
  done
  # Offline: the newest cached build of any version, with the same recipe.
  prefix="$(ls -d "$cache/prefixes/$package-"*"-$recipe" 2>/dev/null | sort -V | tail -n 1 || true)"
  if [ -n "$prefix" ] && [ -f "$prefix/.complete" ]; then
    say "using cached $prefix"; echo "$prefix"; return 0
  fi
  say "no source package of $package could be fetched and none is cached"
  return 1
}

prepare_apt
prefixes=()
for package in libpng1.6 libjpeg-turbo fftw3; do
  prefixes+=("$(build_library "$package")")
done
(IFS=';'; echo "${prefixes[*]}")
