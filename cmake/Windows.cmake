# What the Windows build (cross-built with MinGW-w64, see cmake/toolchains/) needs beyond the shared rules: the
# image libraries that Debian's JUCE links from the system on Linux, and the installer.
if(NOT WIN32)
    return()
endif()

# Debian's JUCE reads zlib, libpng and libjpeg from the system rather than its own copies; on Windows they are
# static libraries (zlib from MinGW's package, the others cross-built by scripts/windows-libraries.sh), linked
# into every binary.
find_path(DIRAZOZU2_PNG_INCLUDE_DIR png.h REQUIRED)
find_path(DIRAZOZU2_JPEG_INCLUDE_DIR jpeglib.h REQUIRED)
find_library(DIRAZOZU2_PNG_STATIC NAMES libpng16.a REQUIRED)
find_library(DIRAZOZU2_JPEG_STATIC NAMES libjpeg.a REQUIRED)
find_library(DIRAZOZU2_ZLIB_STATIC NAMES libz.a REQUIRED)
target_include_directories(DirazozU2 PUBLIC "${DIRAZOZU2_PNG_INCLUDE_DIR}" "${DIRAZOZU2_JPEG_INCLUDE_DIR}")
target_link_libraries(DirazozU2 PUBLIC "${DIRAZOZU2_PNG_STATIC}" "${DIRAZOZU2_JPEG_STATIC}" "${DIRAZOZU2_ZLIB_STATIC}")

# The tests run the Windows programs under Wine, in a prefix and home folder of the build's own.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR /bin/bash "${CMAKE_SOURCE_DIR}/scripts/wine-run.sh" --home "${CMAKE_BINARY_DIR}/wine-home")
endif()
