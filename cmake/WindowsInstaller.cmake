# The Windows packages: an installer made with NSIS and a zip of the same files for those who install by hand,
# both in build-windows/packages/. `cmake --build build-windows --target installer` makes them from what is built.
find_program(DIRAZOZU2_MAKENSIS makensis REQUIRED)
find_program(DIRAZOZU2_ZIP zip REQUIRED)

set(packages_dir "${CMAKE_BINARY_DIR}/packages")
set(package_stem "DirazozU2-${PROJECT_VERSION}-windows-x64")
add_custom_target(installer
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
    COMMENT "Making the Windows installer and zip in ${packages_dir}"
    VERBATIM)
