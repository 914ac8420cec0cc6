# Uses ccache when it is installed, so that rebuilding the JUCE modules after a clean is nearly free.
# ccache caches a compile that reads a precompiled header only when told that the header's macros and time stamps
# may be left out of the key: the header's own compile, which is cached too, has them in its key already.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(dirazozu2_ccache
        "${CMAKE_COMMAND}" -E env "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "${CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${dirazozu2_ccache})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${dirazozu2_ccache})
endif()
