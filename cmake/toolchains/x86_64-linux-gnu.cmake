# Builds the x86-64 Linux binaries, the ones users get and the ones the tests run, with this machine's GCC against a
# Debian 11 root (cmake/toolchains/debian11-root.cmake): they load on every x86-64 Linux with glibc 2.31 or later.
set(DIRAZOZU2_LINUX_TRIPLET x86_64-linux-gnu)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
include("${CMAKE_CURRENT_LIST_DIR}/debian11-root.cmake")
