#!/usr/bin/env bash
# Builds DirazozU2 for 64-bit ARM Linux (Raspberry Pi 4 and 5, MOD's pedals and other pedal hosts) on this Debian
# machine: installs what is missing (the cross compiler, QEMU), makes the Debian 11 arm64 root the binaries are
# built against (scripts/debian11-root.sh), cross-builds into build-arm64/ the LV2, the VST3, the Standalone and
# the renderer, makes the Debian package and a tar.gz of the two bundles, and prints their paths. Arguments are passed to CMake's configure step (the test
# script names this machine's renderer this way, for the tests that compare the two).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD"

stage_prefix=arm64
source scripts/stages.sh

stage "arm64 setup" bash scripts/setup.sh --arm64
stage "arm64 root" prepare_debian11 arm64
stage "arm64 build" configure_and_build build-arm64 -DCMAKE_BUILD_TYPE=Release "${debian11_options[@]}" "$@"
stage "arm64 packages" cmake --build build-arm64 --target packages

print_stage_times
artefacts="$PWD/build-arm64/DirazozU2_artefacts/Release"
echo "arm64: LV2         $artefacts/LV2/DirazozU2.lv2"
echo "arm64: VST3        $artefacts/VST3/DirazozU2.vst3"
echo "arm64: Standalone  $artefacts/Standalone/DirazozU2"
echo "arm64: renderer    $PWD/build-arm64/src/render/dirazozu2-render"
for package in "$PWD"/build-arm64/packages/*.deb "$PWD"/build-arm64/packages/*.tar.gz; do
  echo "arm64: package     $package"
done
