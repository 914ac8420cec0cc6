# Run by the installer target (cmake -P): configures the NSIS script with what was built, compiles it, and zips
# the same files in the layout a user copies by hand.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}" "${PACKAGES_DIR}")

# Windows shows this size (in KiB) in its list of installed programs.
file(GLOB_RECURSE bundle_files "${VST3_BUNDLE}/*")
set(installed_bytes 0)
foreach(file IN LISTS bundle_files ITEMS "${STANDALONE}" "${RENDERER}")
    file(SIZE "${file}" bytes)
    math(EXPR installed_bytes "${installed_bytes} + ${bytes}")
endforeach()
math(EXPR DIRAZOZU2_INSTALLED_KIB "(${installed_bytes} + 1023) / 1024")

set(DIRAZOZU2_COMPANY "${COMPANY}")
set(DIRAZOZU2_VST3_BUNDLE "${VST3_BUNDLE}")
set(DIRAZOZU2_STANDALONE "${STANDALONE}")
set(DIRAZOZU2_RENDERER "${RENDERER}")
get_filename_component(DIRAZOZU2_RENDERER_NAME "${RENDERER}" NAME)
set(DIRAZOZU2_INSTALLER "${PACKAGES_DIR}/${PACKAGE_STEM}-setup.exe")
configure_file("${TEMPLATE}" "${WORK_DIR}/DirazozU2.nsi" @ONLY)
execute_process(COMMAND "${MAKENSIS}" -V2 -NOCD "${WORK_DIR}/DirazozU2.nsi" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "makensis failed (${status})")
endif()

# The zip: the VST3 bundle to copy into Common Files\VST3, the programs into a folder of the user's choice.
set(zip_root "${WORK_DIR}/zip/${PACKAGE_STEM}")
file(MAKE_DIRECTORY "${zip_root}/VST3" "${zip_root}/DirazozU2")
file(COPY "${VST3_BUNDLE}" DESTINATION "${zip_root}/VST3")
file(COPY "${STANDALONE}" "${RENDERER}" DESTINATION "${zip_root}/DirazozU2")
file(WRITE "${zip_root}/INSTALL.txt"
"DirazozU2 ${PROJECT_VERSION} for Windows x64 (${COMPANY})\r
\r
Copy the folder VST3\\DirazozU2.vst3 into C:\\Program Files\\Common Files\\VST3 and rescan plug-ins in your DAW.\r
The folder DirazozU2 holds the standalone application (DirazozU2.exe) and the command-line renderer\r
(${DIRAZOZU2_RENDERER_NAME}, --help lists its options); run them from anywhere.\r
Presets are .rcp files in Documents\\Velmora\\Presets\\Dirazozu2.\r
")
set(zip_file "${PACKAGES_DIR}/${PACKAGE_STEM}.zip")
file(REMOVE "${zip_file}")
execute_process(COMMAND "${ZIP}" -q -r -X "${zip_file}" "${PACKAGE_STEM}" WORKING_DIRECTORY "${WORK_DIR}/zip"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "zip failed (${status})")
endif()
message(STATUS "Installer: ${DIRAZOZU2_INSTALLER}")
message(STATUS "Zip: ${zip_file}")
