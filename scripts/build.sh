#!/usr/bin/env bash
# The main job: installs what is missing, builds every plug-in format and the renderer, renders the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
# Compiler caches keyed on paths relative to the checkout, so another clone reuses them.
export CCACHE_BASEDIR="$PWD"

stage_prefix=build
source scripts/stages.sh

stage setup bash scripts/setup.sh
# Built against Debian 11, so that the binaries load on every Linux since 2020.
stage "debian 11 root" prepare_debian11 amd64
stage "plug-in formats and renderer" configure_and_build build -DCMAKE_BUILD_TYPE=Release "${debian11_options[@]}" \
  -- DirazozU2_All dirazozu2-render

echo "build: plug-ins are in build/DirazozU2_artefacts/Release/{VST3,LV2,Standalone}"
echo "build: rendering the demo"
./build/src/render/dirazozu2-render --output build/dirazozu2-demo.wav
