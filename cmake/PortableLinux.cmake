# What the project adds to the toolchain for Linux binaries that load on every Linux since 2020, in a build against
# the Debian 11 root (cmake/toolchains/debian11-root.cmake, which links the C++ runtime in): every library but
# glibc's own linked in, and the plug-ins' exports cut to their entry points. Included after the dependencies are
# found; its last step runs when the whole tree has been read.
if(NOT DIRAZOZU2_DEBIAN11_ROOT)
    return()
endif()

# The image and font libraries, and zlib, as static archives: FreeType, Brotli and zlib are Debian 11's (built
# position independent); libpng and libjpeg-turbo, whose Debian archives are built for programs only, come from
# scripts/debian11-libraries.sh with their headers, which must then be read before the root's.
foreach(library png16 jpeg freetype brotlidec brotlicommon z)
    string(TOUPPER "${library}" variable)
    find_library(DIRAZOZU2_${variable}_STATIC NAMES lib${library}.a REQUIRED)
endforeach()
foreach(header png.h jpeglib.h)
    string(MAKE_C_IDENTIFIER "${header}" variable)
    find_path(DIRAZOZU2_${variable}_FOLDER "${header}" PATHS ${DIRAZOZU2_DEBIAN11_PREFIXES} PATH_SUFFIXES include
              NO_DEFAULT_PATH REQUIRED)
endforeach()
set_property(TARGET pkgconfig_JUCE_IMG_LINUX_DEPS PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    "${DIRAZOZU2_png_h_FOLDER}" "${DIRAZOZU2_jpeglib_h_FOLDER}")
set_property(TARGET pkgconfig_JUCE_IMG_LINUX_DEPS PROPERTY INTERFACE_LINK_LIBRARIES
    "${DIRAZOZU2_PNG16_STATIC}" "${DIRAZOZU2_JPEG_STATIC}" "${DIRAZOZU2_Z_STATIC}")
# FreeType's own headers only: its package also names the root's libpng headers.
set_property(TARGET pkgconfig_juce_graphics_LINUX_DEPS PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    "${CMAKE_SYSROOT}/usr/include/freetype2")
set_property(TARGET pkgconfig_juce_graphics_LINUX_DEPS PROPERTY INTERFACE_LINK_LIBRARIES
    "${DIRAZOZU2_FREETYPE_STATIC}" "${DIRAZOZU2_PNG16_STATIC}" "${DIRAZOZU2_BROTLIDEC_STATIC}"
    "${DIRAZOZU2_BROTLICOMMON_STATIC}" "${DIRAZOZU2_Z_STATIC}" m)
# juce_core names zlib as -lz, which would find the shared library.
get_target_property(juce_core_libraries juce_core INTERFACE_LINK_LIBRARIES)
list(TRANSFORM juce_core_libraries REPLACE "^z$" "${DIRAZOZU2_Z_STATIC}")
set_property(TARGET juce_core PROPERTY INTERFACE_LINK_LIBRARIES "${juce_core_libraries}")

# A plug-in binary whose target lists its entry points in DIRAZOZU2_EXPORTED_SYMBOLS exports those and nothing else.
function(dirazozu2_export_only target)
    get_target_property(symbols ${target} DIRAZOZU2_EXPORTED_SYMBOLS)
    if(NOT symbols)
        return()
    endif()
    list(JOIN symbols "; " symbols)
    set(script "${CMAKE_BINARY_DIR}/exports/${target}.map")
    file(WRITE "${script}" "{\n  global: ${symbols};\n  local: *;\n};\n")
    target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()

# Every plug-in binary of the tree exports its entry points only, and every program and plug-in writes a map of what
# it was linked from, which the tests read to prove that nothing came from this machine's own libraries.
function(dirazozu2_make_portable directory)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|MODULE_LIBRARY|SHARED_LIBRARY)$")
            continue()
        endif()
        target_link_options(${target} PRIVATE "-Wl,-Map=${CMAKE_BINARY_DIR}/link-maps/${target}.map")
        dirazozu2_export_only(${target})
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        dirazozu2_make_portable("${subdirectory}")
    endforeach()
endfunction()
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/link-maps")
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL dirazozu2_make_portable "${CMAKE_SOURCE_DIR}")
