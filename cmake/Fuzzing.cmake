# libFuzzer targets (tests/fuzz), built only in a separate clang configuration with AddressSanitizer:
#   cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
#         -DDIRAZOZU2_SANITIZE=address -DDIRAZOZU2_FUZZ=ON -DDIRAZOZU2_BUILD_TESTS=OFF -DDIRAZOZU2_BUILD_BENCHMARKS=OFF
include_guard(GLOBAL)

option(DIRAZOZU2_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(DIRAZOZU2_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "DIRAZOZU2_FUZZ needs clang for libFuzzer: configure a new build folder with "
                            "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()

    # Deferred to the end of the top folder, so that the plug-in's shared code target exists wherever this file
    # is included (CMake allows no new subdirectory at that point, hence an include).
    cmake_language(DEFER CALL include "${CMAKE_SOURCE_DIR}/tests/fuzz/Fuzzers.cmake")
endif()
