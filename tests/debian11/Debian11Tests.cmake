# The x86-64 build run inside the Debian 11 userland it was built against (tests/debian11/debian11_test.py and
# tests/render/compare_renders.py, through scripts/debian11-run.sh): Debian 11's own lv2apply on the LV2, the
# renderer, the validator on both bundles, the Standalone's editor on Debian 11's X server, the Debian package
# installed with dpkg, and a host built with Debian 11's g++. Included by tests/CMakeLists.txt.
if(NOT DIRAZOZU2_DEBIAN11_ROOT)
    return()
endif()

add_library(dirazozu2_unwind_probe MODULE "${CMAKE_CURRENT_LIST_DIR}/UnwindProbe.cpp")
set_target_properties(dirazozu2_unwind_probe PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    DIRAZOZU2_EXPORTED_SYMBOLS "dirazozu2_probe_exceptions")
add_dependencies(dirazozu2_tests dirazozu2_unwind_probe)

set(python /usr/bin/python3)
set(debian11_test "${CMAKE_CURRENT_LIST_DIR}/debian11_test.py")
set(compare "${CMAKE_SOURCE_DIR}/tests/render/compare_renders.py")
set(work "${CMAKE_CURRENT_BINARY_DIR}/debian11")
set(lv2_bundle "$<GENEX_EVAL:$<TARGET_PROPERTY:DirazozU2_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")
set(vst3_bundle "$<GENEX_EVAL:$<TARGET_PROPERTY:DirazozU2_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
# The runner's words, with the build folder bound in at its own path; a second "--" ends them for compare_renders.
set(in_debian11 /bin/bash "${CMAKE_SOURCE_DIR}/scripts/debian11-run.sh" "${DIRAZOZU2_DEBIAN11_ROOT}"
    --bind "${CMAKE_BINARY_DIR}")

add_test(NAME debian11.Lv2applyThereNullsAgainstTheRendererAt48kHzInBothQualities
         COMMAND ${python} "${compare}" --rates 48000 --names renderer debian11-lv2apply
                 "$<TARGET_FILE:dirazozu2-render>" -- ${python} "${CMAKE_CURRENT_LIST_DIR}/lv2apply_renderer.py"
                 --bundle "${lv2_bundle}" "--lv2apply=/bin/bash" "--lv2apply=${CMAKE_SOURCE_DIR}/scripts/debian11-run.sh"
                 "--lv2apply=${DIRAZOZU2_DEBIAN11_ROOT}" "--lv2apply=--bind" "--lv2apply=${CMAKE_BINARY_DIR}"
                 "--lv2apply=--env" "--lv2apply=LV2_PATH=$<PATH:GET_PARENT_PATH,${lv2_bundle}>" "--lv2apply=lv2apply" "${work}/lv2apply")
add_test(NAME debian11.RendererThereNullsAgainstTheRendererHereAt48kHzInBothQualities
         COMMAND ${python} "${compare}" --rates 48000 --names here debian11 "$<TARGET_FILE:dirazozu2-render>"
                 ${in_debian11} -- -- "$<TARGET_FILE:dirazozu2-render>" "${work}/renderer")
add_test(NAME debian11.ValidatorThereRunsEveryCheckOnTheVST3AndTheLV2
         COMMAND ${python} "${debian11_test}" validator "${DIRAZOZU2_DEBIAN11_ROOT}" "$<TARGET_FILE:dirazozu2-validate>"
                 "${vst3_bundle}" "${lv2_bundle}" "${work}/validator")
add_test(NAME debian11.StandaloneThereDrawsItsEditorOnDebian11sXServer
         COMMAND ${python} "${debian11_test}" standalone "${DIRAZOZU2_DEBIAN11_ROOT}"
                 "$<TARGET_FILE:DirazozU2_Standalone>" "${CMAKE_SOURCE_DIR}/docs/editor-full.png" "${work}/standalone")
add_test(NAME debian11.DebianPackageInstallsThereWithDpkgAndItsLV2LoadsFromUsrLibLv2
         COMMAND ${python} "${debian11_test}" package "${DIRAZOZU2_DEBIAN11_ROOT}" "${package_work}"
                 "${DIRAZOZU2_LV2URI}" "${work}/package")
# The package the package tests make (tests/CMakeLists.txt).
set_tests_properties(debian11.DebianPackageInstallsThereWithDpkgAndItsLV2LoadsFromUsrLibLv2 PROPERTIES
    FIXTURES_REQUIRED dirazozu2_package)
add_test(NAME debian11.AHostBuiltWithGcc10RunsThePluginAndAProbeLinkedAsItIsThrowsAndCatches
         COMMAND ${python} "${debian11_test}" foreign-runtime "${DIRAZOZU2_DEBIAN11_ROOT}"
                 "${CMAKE_CURRENT_LIST_DIR}/foreign_runtime_host.cpp" "${lv2_bundle}"
                 "$<TARGET_FILE:dirazozu2_unwind_probe>" "${DIRAZOZU2_LV2URI}" "${work}/foreign-runtime")
set_tests_properties(
    debian11.Lv2applyThereNullsAgainstTheRendererAt48kHzInBothQualities
    debian11.RendererThereNullsAgainstTheRendererHereAt48kHzInBothQualities
    debian11.ValidatorThereRunsEveryCheckOnTheVST3AndTheLV2
    debian11.StandaloneThereDrawsItsEditorOnDebian11sXServer
    debian11.DebianPackageInstallsThereWithDpkgAndItsLV2LoadsFromUsrLibLv2
    debian11.AHostBuiltWithGcc10RunsThePluginAndAProbeLinkedAsItIsThrowsAndCatches
    PROPERTIES TIMEOUT 900
    ENVIRONMENT "HOME=${work}/home;XDG_CONFIG_HOME=${work}/home/.config;XDG_DATA_HOME=${work}/home/.local/share")
