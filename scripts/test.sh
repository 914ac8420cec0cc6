#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (editor tests under a virtual display).
set -euo pipefail
cd "$(dirname "$0")/.."
# Compiler caches keyed on paths relative to the checkout, so another clone reuses them.
export CCACHE_BASEDIR="$PWD"

bash scripts/setup.sh

echo "test: configuring build/"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
echo "test: compiling"
cmake --build build -j "$(nproc)"

echo "test: running the suite"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j "$(nproc)"
