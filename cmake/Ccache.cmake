# Uses ccache when it is installed, so that rebuilding the JUCE modules after a clean is nearly free.
# ccache caches a compile that reads a precompiled header only when told that the header's macros and time stamps
# may be left out of the key: the header's own compile, which is cached too, has them in its key already.
# A toolchain file may name variables to take out of the compilers' environment (DIRAZOZU2_COMPILE_ENVIRONMENT).
find_program(CCACHE_PROGRAM ccache)
if(NOT CMAKE_CXX_COMPILER_LAUNCHER AND (CCACHE_PROGRAM OR DIRAZOZU2_COMPILE_ENVIRONMENT))
    set(dirazozu2_launcher "${CMAKE_COMMAND}" -E env ${DIRAZOZU2_COMPILE_ENVIRONMENT})
    if(CCACHE_PROGRAM)
        list(APPEND dirazozu2_launcher
            "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" "${CCACHE_PROGRAM}")
    endif()
    set(CMAKE_C_COMPILER_LAUNCHER ${dirazozu2_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${dirazozu2_launcher})
endif()
