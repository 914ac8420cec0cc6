# The 64-bit ARM packages, in build-arm64/packages/: the Debian package (cmake/Install.cmake's rules, for arm64)
# and a tar.gz of the same files (the LV2 and VST3 bundles, the Standalone and the renderer, the desktop's files)
# with an INSTALL text, for those who copy plug-ins onto a pedal board by hand. `cmake --build build-arm64
# --target packages` makes both from what is built.
set(packages_dir "${CMAKE_BINARY_DIR}/packages")
set(archive_stem "DirazozU2-${PROJECT_VERSION}-linux-arm64")
find_program(DIRAZOZU2_CPACK cpack HINTS "${CMAKE_COMMAND}/.." REQUIRED)

add_custom_target(packages
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${packages_dir}"
    # dpkg-shlibdeps finds the libraries the binaries need in the Debian 11 arm64 root, and names their packages.
    COMMAND "${CMAKE_COMMAND}" -E env DEB_HOST_ARCH=arm64 DEB_HOST_MULTIARCH=aarch64-linux-gnu
            DEB_HOST_GNU_TYPE=aarch64-linux-gnu
            "${DIRAZOZU2_CPACK}" -G DEB --config "${CMAKE_BINARY_DIR}/CPackConfig.cmake" -B "${packages_dir}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${packages_dir}/_CPack_Packages"
    COMMAND "${CMAKE_COMMAND}"
        -DTEMPLATE=${CMAKE_SOURCE_DIR}/cmake/arm64/INSTALL.in
        -DWORK_DIR=${CMAKE_BINARY_DIR}/archive
        -DARCHIVE=${packages_dir}/${archive_stem}.tar.gz
        -DARCHIVE_STEM=${archive_stem}
        -DPROJECT_VERSION=${PROJECT_VERSION}
        -DLV2URI=${DIRAZOZU2_LV2URI}
        -DAPP_ID=${DIRAZOZU2_APP_ID}
        -DBUILD_DIR=${CMAKE_BINARY_DIR}
        -DGPL_TEXT=/usr/share/common-licenses/GPL-3
        -P "${CMAKE_SOURCE_DIR}/cmake/arm64/MakeArchive.cmake"
    DEPENDS DirazozU2_LV2 DirazozU2_VST3 DirazozU2_Standalone dirazozu2-render
    COMMENT "Making the arm64 Debian package and tar.gz in ${packages_dir}"
    VERBATIM)
