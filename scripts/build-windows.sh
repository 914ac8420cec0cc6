#!/usr/bin/env bash
# Builds DirazozU2 for Windows x86-64 on this Debian machine: installs what is missing (MinGW-w64, Wine, NSIS),
# cross-builds the libraries MinGW has no package for (cached outside the tree), then builds into build-windows/
# the VST3 bundle, the Standalone, the renderer, the validator and the installer, and prints their paths.
# Arguments are passed to CMake's configure step (the test script names the Linux renderer this way, for the test
# that compares the two).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD"

stage_prefix=windows
source scripts/stages.sh

stage "windows setup" bash scripts/setup.sh --windows

libraries_list="$(mktemp)"
trap 'rm -f "$libraries_list"' EXIT
stage "windows libraries" bash -c 'bash scripts/windows-libraries.sh > "$1"' _ "$libraries_list"
prefixes="$(tail -n 1 "$libraries_list")"

stage "windows build" configure_and_build build-windows \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DDIRAZOZU2_WINDOWS_PREFIXES="$prefixes" "$@"
stage "windows installer" cmake --build build-windows --target installer

print_stage_times
artefacts="$PWD/build-windows/DirazozU2_artefacts/Release"
echo "windows: VST3        $artefacts/VST3/DirazozU2.vst3"
echo "windows: Standalone  $artefacts/Standalone/DirazozU2.exe"
echo "windows: renderer    $PWD/build-windows/src/render/dirazozu2-render.exe"
echo "windows: validator   $PWD/build-windows/src/validate/dirazozu2-validate.exe"
for package in "$PWD"/build-windows/packages/*; do
  echo "windows: package     $package"
done
