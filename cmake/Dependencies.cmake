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

if(DIRAZOZU2_USE_FFTW)
    # Linked statically: JUCE's shared-library mode looks for the unversioned libfftw3f.so, which only the
    # -dev package provides, so on a user's machine it would silently fall back to the slow FFT.
    find_library(FFTW3F_STATIC NAMES libfftw3f.a REQUIRED)
    find_path(FFTW3_INCLUDE_DIR fftw3.h REQUIRED)
endif()
