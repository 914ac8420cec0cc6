# The part the Linux toolchain files share: Debian 12's compilers against a Debian 11 (bullseye) system root made by
# scripts/debian11-root.sh, so that every Linux binary needs glibc 2.31 at most and carries its C++ runtime, and so
# loads on every Linux since 2020. The including toolchain file sets DIRAZOZU2_LINUX_TRIPLET and the compilers.
#
# DIRAZOZU2_DEBIAN11_ROOT names the folder the script printed: the root (root/) and a dpkg database of its packages
# (dpkg/), which the Debian package's dependencies are computed against.
if(NOT DIRAZOZU2_DEBIAN11_ROOT AND DEFINED ENV{DIRAZOZU2_DEBIAN11_ROOT})
    set(DIRAZOZU2_DEBIAN11_ROOT "$ENV{DIRAZOZU2_DEBIAN11_ROOT}")
endif()
if(NOT DIRAZOZU2_DEBIAN11_ROOT OR NOT EXISTS "${DIRAZOZU2_DEBIAN11_ROOT}/root/usr/include/stdio.h")
    message(FATAL_ERROR "No Debian 11 root: pass -DDIRAZOZU2_DEBIAN11_ROOT=<the folder scripts/debian11-root.sh "
                        "prints> (scripts/build.sh and scripts/test.sh make it)")
endif()
set(DIRAZOZU2_DEBIAN11_ROOT "${DIRAZOZU2_DEBIAN11_ROOT}" CACHE PATH "The Debian 11 root the Linux binaries are built against")
# CMake's own checks compile in projects of their own, which must see the same root.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DIRAZOZU2_DEBIAN11_ROOT)

set(root "${DIRAZOZU2_DEBIAN11_ROOT}/root")
set(triplet "${DIRAZOZU2_LINUX_TRIPLET}")
set(CMAKE_SYSROOT "${root}")
set(CMAKE_LIBRARY_ARCHITECTURE "${triplet}")

# A compiler whose own standard include folders hold another C library's headers names GCC's folders instead
# (DIRAZOZU2_GCC_C_INCLUDES, and DIRAZOZU2_GCC_CXX_INCLUDES for C++), which then come before the root's.
if(DIRAZOZU2_GCC_C_INCLUDES)
    set(DIRAZOZU2_COMPATIBILITY_FLAGS -nostdinc)
    foreach(folder IN LISTS DIRAZOZU2_GCC_C_INCLUDES ITEMS "${root}/usr/include/${triplet}" "${root}/usr/include")
        list(APPEND DIRAZOZU2_COMPATIBILITY_FLAGS -isystem "${folder}")
    endforeach()
    list(JOIN DIRAZOZU2_COMPATIBILITY_FLAGS " " c_flags)
    set(cxx_flags "")
    foreach(folder IN LISTS DIRAZOZU2_GCC_CXX_INCLUDES)
        string(APPEND cxx_flags "-isystem ${folder} ")
    endforeach()
    set(CMAKE_C_FLAGS_INIT "${c_flags}")
    set(CMAKE_CXX_FLAGS_INIT "${cxx_flags}${c_flags}")
endif()

# With --sysroot alone, GCC still searches its own library folders first, and for a native compiler those are this
# machine's /usr/lib: the root's folders are named first, for the start files (-B) and the libraries (-L). The C++
# runtime and libgcc are GCC's own, linked in statically, so that no host's C++ runtime meets ours: a shared
# object keeps every static library's symbols to itself, and defines the runtime's handler for pure virtual calls
# rather than leave it to be found in the host's runtime. That runtime was built for a C library that holds the
# threads functions itself; glibc 2.31 keeps them in libpthread, which every link therefore names (-pthread).
set(link_flags
    "-B${root}/usr/lib/${triplet} -L${root}/usr/lib/${triplet} -L${root}/lib/${triplet} -static-libstdc++ -static-libgcc -pthread")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_flags} -Wl,--exclude-libs,ALL -Wl,-u,__cxa_pure_virtual")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_SHARED_LINKER_FLAGS_INIT}")

# GCC 12's static C++ runtime and unwinder call three functions of newer C libraries, which every program and
# shared object supplies itself (src/runtime/GlibcCompatibility.c). It is compiled here, once for each version of
# the file, so that every link has it: CMake's own checks and libraries built with this toolchain too.
file(SHA256 "${CMAKE_CURRENT_LIST_DIR}/../../src/runtime/GlibcCompatibility.c" compatibility_hash)
string(SUBSTRING "${compatibility_hash}" 0 12 compatibility_hash)
set(compatibility_object "${DIRAZOZU2_DEBIAN11_ROOT}/objects/GlibcCompatibility-${compatibility_hash}.o")
if(NOT EXISTS "${compatibility_object}")
    file(MAKE_DIRECTORY "${DIRAZOZU2_DEBIAN11_ROOT}/objects")
    execute_process(
        COMMAND "${CMAKE_C_COMPILER}" ${DIRAZOZU2_COMPATIBILITY_FLAGS} --sysroot=${root} -O2 -fPIC -fvisibility=hidden
                -Wall -Wextra -Werror -c "${CMAKE_CURRENT_LIST_DIR}/../../src/runtime/GlibcCompatibility.c"
                -o "${compatibility_object}.part"
        RESULT_VARIABLE compiled)
    if(NOT compiled EQUAL 0)
        message(FATAL_ERROR "Could not compile src/runtime/GlibcCompatibility.c against the Debian 11 root")
    endif()
    file(RENAME "${compatibility_object}.part" "${compatibility_object}")
endif()
set(CMAKE_C_STANDARD_LIBRARIES_INIT "${compatibility_object}")
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "${compatibility_object}")

# Libraries Debian 11 has no static archive of, built against the root by scripts/debian11-libraries.sh.
set(DIRAZOZU2_DEBIAN11_PREFIXES "${DIRAZOZU2_DEBIAN11_PREFIXES}" CACHE STRING "Prefixes of libraries built against the root")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DIRAZOZU2_DEBIAN11_PREFIXES)
set(CMAKE_FIND_ROOT_PATH ${DIRAZOZU2_DEBIAN11_PREFIXES})

# Libraries, headers and packages only from the root and those prefixes; programs from this machine. The packages of this machine the
# build uses (JUCE's, with its juceaide; Eigen's and nlohmann's header-only libraries) are named explicitly.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${root}/usr/lib/${triplet}/pkgconfig:${root}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${root}")
file(GLOB juce_package_dirs /usr/lib/x86_64-linux-gnu/cmake/JUCE-7* /usr/lib/*/cmake/JUCE-7*)
if(juce_package_dirs)
    list(GET juce_package_dirs 0 juce_package_dir)
    set(JUCE_DIR "${juce_package_dir}" CACHE PATH "JUCE's CMake package (the build machine's)")
endif()
set(Eigen3_DIR /usr/share/eigen3/cmake CACHE PATH "Eigen's CMake package (header-only)")

# Variables in the environment that would add this machine's headers or libraries to every compile and link
# (LIBRARY_PATH is set on some machines) are taken out of it for the compilers.
set(DIRAZOZU2_COMPILE_ENVIRONMENT --unset=CPATH --unset=C_INCLUDE_PATH --unset=CPLUS_INCLUDE_PATH --unset=LIBRARY_PATH)
set(CMAKE_C_LINKER_LAUNCHER "${CMAKE_COMMAND}" -E env --unset=LIBRARY_PATH)
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND}" -E env --unset=LIBRARY_PATH)
