#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (editor tests under a virtual display), printing
# each stage's time as it ends and all of them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
# Compiler caches keyed on paths relative to the checkout, so another clone reuses them.
export CCACHE_BASEDIR="$PWD"
# The sanitizer builds carry line tables, which would otherwise tie their cache entries to this folder.
export CCACHE_NOHASHDIR=1

source scripts/stages.sh

stage setup bash scripts/setup.sh

# The release build is the one users get: built against Debian 11, so that it loads on every Linux since 2020.
stage "debian 11 root" prepare_debian11 amd64
stage "release build" configure_and_build build -DCMAKE_BUILD_TYPE=Release "${debian11_options[@]}"
stage "release suite" with_private_system_settings xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build --output-on-failure -j "$(nproc)"

# Windows: the cross-built programs under Wine, on a virtual display (the validator on the VST3, the installer in a
# fresh prefix, the Standalone's editor), and the Windows renderer against the Linux one built above.
# DIRAZOZU2_SKIP_WINDOWS=1 skips the stage (for a quick local run; CI always runs it).
if [ "${DIRAZOZU2_SKIP_WINDOWS:-0}" = "1" ]; then
  echo "test: Windows stage skipped (DIRAZOZU2_SKIP_WINDOWS=1)"
else
  stage "windows build" bash scripts/build-windows.sh -DDIRAZOZU2_LINUX_RENDERER="$PWD/build/src/render/dirazozu2-render"
  stage "windows suite" xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build-windows --output-on-failure -j "$(nproc)"
fi

# 64-bit ARM: the cross-built programs under QEMU's user mode, with no display (as on a pedal board): the unit tests
# of the processing, the state and the presets, NEON in the hot loops, the renderer and the LV2 (through lilv built
# for arm64) against the x86-64 renderer built above, and the packages. DIRAZOZU2_SKIP_ARM64=1 skips the stage (for
# a quick local run; CI always runs it).
if [ "${DIRAZOZU2_SKIP_ARM64:-0}" = "1" ]; then
  echo "test: arm64 stage skipped (DIRAZOZU2_SKIP_ARM64=1)"
else
  stage "arm64 build" bash scripts/build-arm64.sh -DDIRAZOZU2_LINUX_RENDERER="$PWD/build/src/render/dirazozu2-render"
  stage "arm64 suite" ctest --test-dir build-arm64 --output-on-failure -j "$(nproc)"
fi

# The sanitizers: the whole suite under AddressSanitizer with UndefinedBehaviorSanitizer and LeakSanitizer, and the
# threaded tests (named for their threads) under ThreadSanitizer. Each configuration has its own folder and
# compiles the JUCE modules once for all its programs, and builds only what its tests run: not the benchmarks, which
# measure nothing there, nor the Standalone program (its JACK device is tested inside the test program). Left out
# of the suites are the checks of the generated resources, which run in Python, the install and package tests, the
# runs of the Standalone program, and the hosts that are not ours (Ardour, jalv, lv2apply), which would
# load the plug-in built with a sanitizer into their own uninstrumented processes. DIRAZOZU2_SKIP_SANITIZERS=1
# skips the stage (for a quick local run; CI always runs it).
if [ "${DIRAZOZU2_SKIP_SANITIZERS:-0}" = "1" ]; then
  echo "test: sanitizer stage skipped (DIRAZOZU2_SKIP_SANITIZERS=1)"
  print_stage_times
  exit 0
fi

suppressions="$PWD/tests/sanitizers"
# Tests where a second thread meets the audio thread or the message thread; the soak is named for its automation
# but runs on one thread.
threaded_tests='Thread|Concurrent|Background|Automation|WhileAudioRuns|WhileTheLockIsHeld'
single_threaded_tests='^soak[.]'
python_tests='^resources[.]|^jack[.]'
# Hosts that are not ours (Ardour, jalv, lv2apply) would load the instrumented plug-in into their own processes.
foreign_host_tests='ArdourSessionTest|ArdourLegacySessionTest|LV2ApplyTest|^lv2[.]'
# Installing and packaging run CMake and dpkg on what was built; the release suite proves them.
packaging_tests='^ReadmeCommandsTest[.]|^InstallTest[.]|^package[.]'
# The Standalone's runs start the program, which these configurations do not build; its JACK device's own tests
# run there.
standalone_program_tests='^standalone[.]'
sanitizer_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIRAZOZU2_BUILD_BENCHMARKS=OFF)

stage "address sanitizer build" configure_and_build build-asan "${sanitizer_options[@]}" -DDIRAZOZU2_SANITIZE=address \
  -- dirazozu2_tests dirazozu2-soak
# Left out below: closing the hosted LV2 editor reads freed memory inside JUCE 7.0.5's own X11 embedding
# (juce_linux_XEmbedComponent.cpp:546, host side, in the validator), a dependency fault ASan cannot suppress.
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$suppressions/ubsan.supp" \
  stage "address sanitizer suite" with_private_system_settings xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -E "validate[.]LV2|$python_tests|$foreign_host_tests|$packaging_tests|$standalone_program_tests"

# The thread sanitizer's test program is compiled from the test files that declare a threaded test (and the
# fixtures), not from every one.
stage "thread sanitizer build" configure_and_build build-tsan "${sanitizer_options[@]}" -DDIRAZOZU2_SANITIZE=thread \
  -DDIRAZOZU2_TEST_NAME_FILTER="$threaded_tests" -- dirazozu2_tests
# The validator's LV2 runs add the longest history to these options themselves (src/validate/CMakeLists.txt).
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp" \
  stage "thread sanitizer suite" with_private_system_settings xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" -R "$threaded_tests" -E "$single_threaded_tests"

print_stage_times
