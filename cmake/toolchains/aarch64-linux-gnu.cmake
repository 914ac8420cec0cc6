# Cross-builds the 64-bit ARM Linux binaries (Raspberry Pi 4 and 5, MOD's pedals and other pedal hosts) on Debian,
# with Debian's cross compiler and the arm64 libraries multiarch installs beside this machine's own
# (scripts/setup.sh --arm64). What is built runs here under QEMU's user mode, the build's emulator: JUCE's
# post-build steps, the Turtle writer and the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(arm64_triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${arm64_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${arm64_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${arm64_triplet})

# Multiarch keeps the arm64 libraries in /usr/lib/aarch64-linux-gnu, and the arm64 dynamic loader where an arm64
# system has it, so QEMU takes the libraries from this machine's own root.
find_program(DIRAZOZU2_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${DIRAZOZU2_QEMU_AARCH64};-L;/")

# Headers are shared across architectures; libraries, packages and pkg-config files only the arm64 ones. JUCE's
# CMake package (with its juceaide, built for this machine) and Eigen's (header-only) are the build machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${arm64_triplet}/pkgconfig:/usr/share/pkgconfig")
file(GLOB juce_package_dirs /usr/lib/x86_64-linux-gnu/cmake/JUCE-7* /usr/lib/*/cmake/JUCE-7*)
if(juce_package_dirs)
    list(GET juce_package_dirs 0 juce_package_dir)
    set(JUCE_DIR "${juce_package_dir}" CACHE PATH "JUCE's CMake package (the build machine's)")
endif()
set(Eigen3_DIR /usr/share/eigen3/cmake CACHE PATH "Eigen's CMake package (header-only)")

# GCC fuses multiplies and adds on aarch64 unless told not to, and the build keeps that: the convolution's loops
# then run NEON's fused multiply-add, as the x86-64 AVX2 build runs FMA. Where two evaluations must agree to the
# bit (the neural engine's block and per-sample forms), that library turns fusion off on every target. The renders
# agree with x86-64 far below audibility either way (tests/arm64).
