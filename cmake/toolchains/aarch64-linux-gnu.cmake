# Cross-builds the 64-bit ARM Linux binaries (Raspberry Pi 4 and 5, MOD's pedals and other pedal hosts) on Debian,
# with Debian 12's cross compiler against a Debian 11 arm64 root (cmake/toolchains/debian11-root.cmake), so that
# they load on every arm64 Linux with glibc 2.31 or later. What is built runs here under QEMU's user mode, the
# build's emulator, with the root as its arm64 system: JUCE's post-build steps, the Turtle writer and the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(DIRAZOZU2_LINUX_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${DIRAZOZU2_LINUX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DIRAZOZU2_LINUX_TRIPLET}-g++)

# The cross compiler reads Debian 12's arm64 C library headers (/usr/aarch64-linux-gnu/include) before the root's,
# which do not agree with them: its standard folders are replaced by GCC's own and the root's, in GCC's order.
set(cross_cxx /usr/${DIRAZOZU2_LINUX_TRIPLET}/include/c++/12)
set(DIRAZOZU2_GCC_CXX_INCLUDES ${cross_cxx} ${cross_cxx}/${DIRAZOZU2_LINUX_TRIPLET} ${cross_cxx}/backward)
set(DIRAZOZU2_GCC_C_INCLUDES /usr/lib/gcc-cross/${DIRAZOZU2_LINUX_TRIPLET}/12/include)
include("${CMAKE_CURRENT_LIST_DIR}/debian11-root.cmake")

# QEMU with the root as the programs' whole system: the machine's own arm64 libraries, if multiarch put any there,
# are hidden from them (scripts/qemu-aarch64.sh).
find_program(DIRAZOZU2_QEMU_AARCH64 qemu-aarch64 REQUIRED)
get_filename_component(qemu_script "${CMAKE_CURRENT_LIST_DIR}/../../scripts/qemu-aarch64.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "/bin/bash;${qemu_script};${root}")

# GCC fuses multiplies and adds on aarch64 unless told not to, and the build keeps that: the convolution's loops
# then run NEON's fused multiply-add, as the x86-64 AVX2 build runs FMA. Where two evaluations must agree to the
# bit (the neural engine's block and per-sample forms), that library turns fusion off on every target. The renders
# agree with x86-64 far below audibility either way (tests/arm64).
