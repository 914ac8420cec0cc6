# The checks of what a build against the Debian 11 root needs from the systems it loads on, for the x86-64 and the
# arm64 build alike (tests/portability/portability_test.py). Included by each build's tests.
if(NOT DIRAZOZU2_DEBIAN11_ROOT)
    return()
endif()

set(portability_test "${CMAKE_SOURCE_DIR}/tests/portability/portability_test.py")
set(shipped_binaries
    "lv2=$<TARGET_FILE:DirazozU2_LV2>"
    "vst3=$<TARGET_FILE:DirazozU2_VST3>"
    "standalone=$<TARGET_FILE:DirazozU2_Standalone>"
    "program=$<TARGET_FILE:dirazozu2-render>"
    "program=$<TARGET_FILE:dirazozu2-measure>")
if(TARGET dirazozu2-validate)
    list(APPEND shipped_binaries "program=$<TARGET_FILE:dirazozu2-validate>")
endif()
add_test(NAME portability.ShippedBinariesNeedGlibc2_31AndCarryTheirCxxRuntime
         COMMAND /usr/bin/python3 "${portability_test}" binaries ${shipped_binaries})

# GCC's own files (start files, libgcc, the C++ runtime and its headers), JUCE's modules, the header-only JSON
# library read through a folder of its own, and the root with the libraries built against it.
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-libgcc-file-name OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(gcc_folder "${libgcc}" DIRECTORY)
set(allowed_folders "${CMAKE_SOURCE_DIR}" "${DIRAZOZU2_DEBIAN11_ROOT}" ${DIRAZOZU2_DEBIAN11_PREFIXES} "${gcc_folder}"
    ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES} "${JUCE_MODULES_DIR}" "${DIRAZOZU2_NLOHMANN_JSON_ROOT}/nlohmann")
add_test(NAME portability.EverythingLinkedAndIncludedComesFromTheDebian11Root
         COMMAND /usr/bin/python3 "${portability_test}" inputs "${CMAKE_BINARY_DIR}" ${allowed_folders})
