# Install rules and the Debian package: the plug-ins where hosts look for them, the renderer on the PATH.
include(GNUInstallDirs)

# `cmake --install --prefix` may change the prefix long after configuring, so whether it is a user's own (inside
# HOME) is decided by the install script itself. A user's prefix (~/.local) puts the plug-ins in ~/.vst3 and
# ~/.lv2, the per-user folders every Linux host scans; any other prefix puts them in <prefix>/lib/vst3 and
# <prefix>/lib/lv2, which hosts scan for /usr and /usr/local. The renderer goes to <prefix>/bin either way.
install(CODE [[
    set(dirazozu2_home "$ENV{HOME}")
    string(REGEX REPLACE "/+$" "" dirazozu2_home "${dirazozu2_home}")
    string(FIND "${CMAKE_INSTALL_PREFIX}/" "${dirazozu2_home}/" dirazozu2_home_at)

    if(NOT dirazozu2_home STREQUAL "" AND dirazozu2_home_at EQUAL 0)
        set(DIRAZOZU2_VST3_DIR "${dirazozu2_home}/.vst3")
        set(DIRAZOZU2_LV2_DIR "${dirazozu2_home}/.lv2")
    else()
        set(DIRAZOZU2_VST3_DIR "${CMAKE_INSTALL_PREFIX}/lib/vst3")
        set(DIRAZOZU2_LV2_DIR "${CMAKE_INSTALL_PREFIX}/lib/lv2")
    endif()
]])

# file(INSTALL) adds DESTDIR in front of these absolute folders, which is how the package is staged.
install(CODE "
    file(INSTALL \"$<GENEX_EVAL:$<TARGET_PROPERTY:DirazozU2_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>\"
         DESTINATION \"\${DIRAZOZU2_VST3_DIR}\" USE_SOURCE_PERMISSIONS)
    file(INSTALL \"$<GENEX_EVAL:$<TARGET_PROPERTY:DirazozU2_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>\"
         DESTINATION \"\${DIRAZOZU2_LV2_DIR}\" USE_SOURCE_PERMISSIONS)
")

install(TARGETS dirazozu2-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# Installing and packaging take what is built and build nothing: otherwise cpack (and so the package test, which
# is part of the build) would first rebuild every target of the project.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# The Debian package is a system install into /usr. Staging through DESTDIR lets the install script above see
# the package's real prefix rather than the staging folder (which may well lie inside HOME).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dirazozu2)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT "Velmora <plugins@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Neural drive and impulse-response tone stage, as VST3 and LV2 plug-ins")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://plugins.velmora.example")
# dpkg-shlibdeps names the packages the binaries' libraries come from. Built against the Debian 11 root, those are
# the root's own (glibc's, and ALSA for the Standalone), named from the dpkg database that scripts/debian11-root.sh
# made of them, so that the package installs on every system the binaries load on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(DIRAZOZU2_DEBIAN11_ROOT)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
        "${CMAKE_SYSROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}" "${CMAKE_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
    set(dirazozu2_shlibdeps "${CMAKE_BINARY_DIR}/packaging/dpkg-shlibdeps")
    file(CONFIGURE OUTPUT "${dirazozu2_shlibdeps}" CONTENT [[#!/bin/sh
exec dpkg-shlibdeps --admindir="@DIRAZOZU2_DEBIAN11_ROOT@/dpkg" "$@"
]] @ONLY)
    file(CHMOD "${dirazozu2_shlibdeps}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
         WORLD_READ WORLD_EXECUTE)
    # CPack finds dpkg-shlibdeps itself unless its project file has named it already.
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/packaging/ProjectConfig.cmake"
         CONTENT "set(SHLIBDEPS_EXECUTABLE \"${dirazozu2_shlibdeps}\")\n")
    set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/packaging/ProjectConfig.cmake")
endif()
# A cross build's package is for its target: the package name ends _arm64.deb and dpkg-shlibdeps, told the
# target architecture by the packages target (cmake/Arm64Packages.cmake), names arm64 libraries.
if(DIRAZOZU2_ARM64_CROSS_BUILD)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
include(CPack)

if(DIRAZOZU2_ARM64_CROSS_BUILD)
    include(Arm64Packages)
endif()

