# Finds every third-party package; all of them come from Debian's archive (scripts/setup.sh installs them).
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
if(CMAKE_CROSSCOMPILING OR CMAKE_SYSROOT)
    # The package names /usr/include as its folder, which would put the build machine's C library headers ahead
    # of the target's; a build for another system (a cross build, or one against the Debian 11 root) reads the
    # header-only library through a folder holding only it.
    find_path(DIRAZOZU2_NLOHMANN_JSON_ROOT nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/build-machine-headers")
    file(CREATE_LINK "${DIRAZOZU2_NLOHMANN_JSON_ROOT}/nlohmann" "${CMAKE_BINARY_DIR}/build-machine-headers/nlohmann"
         SYMBOLIC)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    target_include_directories(nlohmann_json::nlohmann_json INTERFACE "${CMAKE_BINARY_DIR}/build-machine-headers")
else()
    find_package(nlohmann_json 3 REQUIRED)
endif()
find_package(Threads REQUIRED)

# 64-bit ARM Linux, cross-built here and run under QEMU (cmake/toolchains/aarch64-linux-gnu.cmake).
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(DIRAZOZU2_ARM64_CROSS_BUILD ON)
else()
    set(DIRAZOZU2_ARM64_CROSS_BUILD OFF)
endif()

# The Windows build's tests are programs run under Wine, with neither GoogleTest nor Google Benchmark; the ARM
# build has no benchmarks, whose timings under an emulator would mean nothing.
if(WIN32 OR DIRAZOZU2_ARM64_CROSS_BUILD)
    set(DIRAZOZU2_BUILD_BENCHMARKS OFF)
endif()

if(DIRAZOZU2_BUILD_TESTS AND NOT WIN32)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

if(DIRAZOZU2_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()

# FFTW, linked statically into every binary: a user's machine needs no FFTW of its own, and the plug-in's planner
# tables are its own, never shared with a host that uses FFTW too. Double precision rebuilds the band responses
# while preparing; single precision runs the convolution.
find_library(FFTW3_STATIC NAMES libfftw3.a REQUIRED)
find_library(FFTW3F_STATIC NAMES libfftw3f.a REQUIRED)
find_path(FFTW3_INCLUDE_DIR fftw3.h REQUIRED)
