# Cross-builds the Windows x86-64 binaries on Debian with MinGW-w64 (posix threads, for std::thread and friends).
# The project's Windows-only libraries (FFTW, libpng, libjpeg-turbo, cross-built by scripts/windows-libraries.sh)
# come in through DIRAZOZU2_WINDOWS_PREFIXES, a list of install prefixes.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

# Eigen (header-only) and JUCE's CMake package (with its juceaide, built for this machine) are the build
# machine's; everything linked comes from the MinGW sysroot or the cross-built prefixes only.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${DIRAZOZU2_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DIRAZOZU2_WINDOWS_PREFIXES)

file(GLOB juce_package_dirs /usr/lib/*/cmake/JUCE-7*)
if(juce_package_dirs)
    list(GET juce_package_dirs 0 juce_package_dir)
    set(JUCE_DIR "${juce_package_dir}" CACHE PATH "JUCE's CMake package (the build machine's)")
endif()
set(Eigen3_DIR /usr/share/eigen3/cmake CACHE PATH "Eigen's CMake package (header-only)")

# GCC for Windows cannot align the stack beyond 16 bytes, so a spilled 256-bit AVX value must not be stored with
# an aligned move; the assembler rewrites them as unaligned ones, which cost the same on aligned data.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
# The binaries carry their C and C++ runtimes and the threads library, so they need no MinGW DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
