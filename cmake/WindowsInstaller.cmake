# The Windows packages: an installer made with NSIS and a zip of the same files for those who install by hand,
# both in build-windows/packages/. `cmake --build build-windows --target installer` makes them from what is built.
find_program(DIRAZOZU2_MAKENSIS makensis REQUIRED)
find_program(DIRAZOZU2_ZIP zip REQUIRED)

set(packages_dir "${CMAKE_BINARY_DIR}/packages")
set(package_stem "DirazozU2-${PROJECT_VERSION}-windows-x64")
set(package_files "${packages_dir}/${package_stem}-setup.exe" "${packages_dir}/${package_stem}.zip")
# Remade only when what goes into them changed: compressing them takes half a minute.
add_custom_command(OUTPUT ${package_files}
    COMMAND "${CMAKE_COMMAND}"
        -DTEMPLATE=${CMAKE_SOURCE_DIR}/cmake/windows/DirazozU2.nsi.in
        -DWORK_DIR=${CMAKE_BINARY_DIR}/installer
        -DPACKAGES_DIR=${packages_dir}
        -DPACKAGE_STEM=${package_stem}
        -DPROJECT_VERSION=${PROJECT_VERSION}
        -DCOMPANY=Velmora
        "-DVST3_BUNDLE=$<GENEX_EVAL:$<TARGET_PROPERTY:DirazozU2_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        "-DSTANDALONE=$<TARGET_FILE:DirazozU2_Standalone>"
        "-DRENDERER=$<TARGET_FILE:dirazozu2-render>"
        -DMAKENSIS=${DIRAZOZU2_MAKENSIS}
        -DZIP=${DIRAZOZU2_ZIP}
        -P "${CMAKE_SOURCE_DIR}/cmake/windows/MakePackages.cmake"
    DEPENDS DirazozU2_VST3 DirazozU2_Standalone dirazozu2-render
            "${CMAKE_SOURCE_DIR}/cmake/windows/DirazozU2.nsi.in" "${CMAKE_SOURCE_DIR}/cmake/windows/MakePackages.cmake"
    COMMENT "Making the Windows installer and zip in ${packages_dir}"
    VERBATIM)
add_custom_target(installer DEPENDS ${package_files})
