# Install rules and the Debian package: the plug-ins where hosts look for them, the Standalone and the renderer on
# the PATH, and what a Linux desktop and Debian expect beside a program: a menu entry, icons, AppStream metadata,
# manual pages, the copyright file and the changelog.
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
# The Standalone under the lower-case name a command has on Linux; the menu entry starts it by that name.
install(PROGRAMS "$<TARGET_FILE:DirazozU2_Standalone>" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME dirazozu2)

# `cmake --install --strip` and the package strip what they install as Debian's own packaging does (dh_strip): the
# plug-ins as shared objects, the programs as executables, with the compiler's notes (.comment) gone too, which
# install(TARGETS)'s own strip of the renderer leaves.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        set(dirazozu2_stripped
            \"\${DIRAZOZU2_VST3_DIR}/DirazozU2.vst3/Contents/$<IF:$<BOOL:${DIRAZOZU2_ARM64_CROSS_BUILD}>,aarch64,x86_64>-linux/DirazozU2.so\"
            \"\${DIRAZOZU2_LV2_DIR}/DirazozU2.lv2/libDirazozU2.so\")
        foreach(dirazozu2_file IN LISTS dirazozu2_stripped)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note --strip-unneeded
                                    \"\$ENV{DESTDIR}\${dirazozu2_file}\" RESULT_VARIABLE dirazozu2_status)
            if(NOT dirazozu2_status EQUAL 0)
                message(FATAL_ERROR \"could not strip \${dirazozu2_file}\")
            endif()
        endforeach()
        foreach(dirazozu2_program dirazozu2 dirazozu2-render)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${dirazozu2_program}\"
                            RESULT_VARIABLE dirazozu2_status)
            if(NOT dirazozu2_status EQUAL 0)
                message(FATAL_ERROR \"could not strip \${dirazozu2_program}\")
            endif()
        endforeach()
    endif()
")

# The desktop's files, made at configure time in build/linux: the menu entry, the AppStream metadata (with the
# editor's picture as its screenshot), the manual pages and the changelog compressed as Debian wants them (gzip
# -9n: no name or time inside, so the same sources give the same bytes), and the copyright file.
set(DIRAZOZU2_APP_ID example.velmora.DirazozU2)
set(DIRAZOZU2_HOMEPAGE "https://plugins.velmora.example")
# The release these files describe; the changelog's latest entry carries the same date (the package test says so).
set(DIRAZOZU2_RELEASE_DATE 2026-12-15)
set(DIRAZOZU2_LINUX_FILES "${CMAKE_BINARY_DIR}/linux")
set(linux_sources "${CMAKE_SOURCE_DIR}/cmake/linux")
find_program(DIRAZOZU2_GZIP gzip REQUIRED)

set(SCREENSHOT_NAME editor-full.png)
# A PNG's width and height are the big-endian words at bytes 16 and 20 of its header.
file(READ "${CMAKE_SOURCE_DIR}/docs/${SCREENSHOT_NAME}" screenshot_header OFFSET 16 LIMIT 8 HEX)
string(SUBSTRING "${screenshot_header}" 0 8 screenshot_width_hex)
string(SUBSTRING "${screenshot_header}" 8 8 screenshot_height_hex)
math(EXPR SCREENSHOT_WIDTH "0x${screenshot_width_hex}")
math(EXPR SCREENSHOT_HEIGHT "0x${screenshot_height_hex}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/docs/${SCREENSHOT_NAME}" "${linux_sources}/changelog" "${linux_sources}/copyright"
    "${linux_sources}/${DIRAZOZU2_APP_ID}.desktop")

file(MAKE_DIRECTORY "${DIRAZOZU2_LINUX_FILES}")
configure_file("${linux_sources}/${DIRAZOZU2_APP_ID}.desktop" "${DIRAZOZU2_LINUX_FILES}/${DIRAZOZU2_APP_ID}.desktop" COPYONLY)
configure_file("${linux_sources}/${DIRAZOZU2_APP_ID}.metainfo.xml.in" "${DIRAZOZU2_LINUX_FILES}/${DIRAZOZU2_APP_ID}.metainfo.xml" @ONLY)
configure_file("${linux_sources}/copyright" "${DIRAZOZU2_LINUX_FILES}/copyright" COPYONLY)
foreach(page dirazozu2.1 dirazozu2-render.1)
    configure_file("${linux_sources}/${page}.in" "${DIRAZOZU2_LINUX_FILES}/${page}" @ONLY)
endforeach()
foreach(plain "${DIRAZOZU2_LINUX_FILES}/dirazozu2.1" "${DIRAZOZU2_LINUX_FILES}/dirazozu2-render.1" "${linux_sources}/changelog")
    get_filename_component(plain_name "${plain}" NAME)
    execute_process(COMMAND "${DIRAZOZU2_GZIP}" -9 -n -c "${plain}" OUTPUT_FILE "${DIRAZOZU2_LINUX_FILES}/${plain_name}.gz"
                    RESULT_VARIABLE gzip_status)
    if(NOT gzip_status EQUAL 0)
        message(FATAL_ERROR "gzip could not compress ${plain}")
    endif()
endforeach()

install(FILES "${DIRAZOZU2_LINUX_FILES}/${DIRAZOZU2_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${DIRAZOZU2_LINUX_FILES}/${DIRAZOZU2_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
file(GLOB icon_files "${CMAKE_SOURCE_DIR}/resources/icons/*.png")
foreach(icon IN LISTS icon_files)
    get_filename_component(icon_size "${icon}" NAME_WE)
    install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${icon_size}/apps"
            RENAME "${DIRAZOZU2_APP_ID}.png")
endforeach()
install(FILES "${DIRAZOZU2_LINUX_FILES}/dirazozu2.1.gz" "${DIRAZOZU2_LINUX_FILES}/dirazozu2-render.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${DIRAZOZU2_LINUX_FILES}/copyright" "${DIRAZOZU2_LINUX_FILES}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/dirazozu2")
# Debian's checker is told, with the reason, that the libraries inside the binaries are there by design.
install(FILES "${CMAKE_SOURCE_DIR}/cmake/linux/lintian-overrides" DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
        RENAME dirazozu2)

# Installing and packaging take what is built and build nothing: otherwise cpack (and so the package test, which
# is part of the build) would first rebuild every target of the project.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# The Debian package is a system install into /usr. Staging through DESTDIR lets the install script above see
# the package's real prefix rather than the staging folder (which may well lie inside HOME).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dirazozu2)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT "Velmora <plugins@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "neural guitar drive and tone effect, as plug-ins and a program")
# What a player reads in apt and a software centre: what the effect does, then what the package holds.
set(CPACK_PACKAGE_DESCRIPTION [[DirazozU2 colours a stereo signal in two stages. A small neural network
drives it, with three characters to choose from (clean, medium and dirty) and
its loudness made up automatically. A tone stage follows: a 20 Hz high-pass, a
high band and a low band of -15 to +15 dB whose sound comes from measured
impulse responses, and the output level. Presets are plain files that move
between the program, the plug-ins and other computers as they are.

This package holds:
 * LV2 and VST3 plug-ins, for DAWs (Ardour, REAPER, Bitwig Studio and others)
   and for LV2 hosts on pedal boards;
 * dirazozu2, a program with the plug-in's editor in the desktop's menu, which
   plays an instrument through the effect over JACK (with ports to patch to
   other programs) or ALSA;
 * dirazozu2-render, which runs sound files through the effect from the
   command line.

All of them run the same processor and read the same presets.]])
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${DIRAZOZU2_HOMEPAGE}")
# JACK is loaded when the Standalone starts, never linked: with it the program plays through JACK too.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2 | pipewire-jack")
set(CPACK_STRIP_FILES ON)
# Debian's modes whatever the builder's umask: 0755 folders, 0644 control files.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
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

