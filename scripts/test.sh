#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (editor tests under a virtual display).
set -euo pipefail
cd "$(dirname "$0")/.."
# Compiler caches keyed on paths relative to the checkout, so another clone reuses them.
export CCACHE_BASEDIR="$PWD"
# The sanitizer builds carry debug information, which would otherwise tie their cache entries to this folder.
export CCACHE_NOHASHDIR=1

bash scripts/setup.sh

echo "test: configuring build/"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
echo "test: compiling"
cmake --build build -j "$(nproc)"

echo "test: running the suite"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j "$(nproc)"

# The sanitizers: the whole suite under AddressSanitizer with UndefinedBehaviorSanitizer and LeakSanitizer, and the
# threaded tests (named for their threads) under ThreadSanitizer. Each configuration has its own folder and
# compiles the JUCE modules once for all its programs; benchmarks are left out, they measure nothing there, and so
# are the checks of the generated resources, which run in Python, and the Ardour sessions, where the plug-in built
# with a sanitizer would be loaded into Ardour's uninstrumented process. DIRAZOZU2_SKIP_SANITIZERS=1 skips the stage
# (for a quick local run; CI always runs it).
if [ "${DIRAZOZU2_SKIP_SANITIZERS:-0}" = "1" ]; then
  echo "test: sanitizer stage skipped (DIRAZOZU2_SKIP_SANITIZERS=1)"
  exit 0
fi

suppressions="$PWD/tests/sanitizers"
# Tests where a second thread meets the audio thread or the message thread; the soak is named for its automation
# but runs on one thread.
threaded_tests='Thread|Concurrent|Background|Automation|WhileAudioRuns|WhileTheLockIsHeld'
single_threaded_tests='^soak[.]'
python_tests='^resources[.]'
ardour_tests='ArdourSessionTest'

for sanitizer in address thread; do
  folder="build-$( [ "$sanitizer" = address ] && echo asan || echo tsan )"
  started=$(date +%s)
  echo "test: configuring $folder"
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIRAZOZU2_SANITIZE="$sanitizer" \
        -DDIRAZOZU2_BUILD_BENCHMARKS=OFF
  echo "test: compiling $folder"
  cmake --build "$folder" -j "$(nproc)"

  echo "test: running the suite under the $sanitizer sanitizer"
  if [ "$sanitizer" = address ]; then
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
    LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$suppressions/ubsan.supp" \
      xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$folder" --output-on-failure -j "$(nproc)" \
        -E "validate[.]LV2|$python_tests|$ardour_tests"
    # Left out above: closing the hosted LV2 editor reads freed memory inside JUCE 7.0.5's own X11 embedding
    # (juce_linux_XEmbedComponent.cpp:546, host side, in the validator), a dependency fault ASan cannot suppress.
  else
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp" \
      xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$folder" --output-on-failure -j "$(nproc)" \
        -R "$threaded_tests" -E "$single_threaded_tests"
  fi
  echo "test: $folder took $(( $(date +%s) - started )) s"
done
