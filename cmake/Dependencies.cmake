# Finds every third-party package; all of them come from Debian's archive (scripts/setup.sh installs them).
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)

if(DIRAZOZU2_BUILD_TESTS)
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
