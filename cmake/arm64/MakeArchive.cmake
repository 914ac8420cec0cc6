# Run by the packages target (cmake -P): the two bundles and the INSTALL text in one folder, as a tar.gz whose
# files keep their modes (the plug-in binaries stay executable).
file(REMOVE_RECURSE "${WORK_DIR}")
set(root "${WORK_DIR}/${ARCHIVE_STEM}")
file(MAKE_DIRECTORY "${root}")
file(COPY "${LV2_BUNDLE}" "${VST3_BUNDLE}" DESTINATION "${root}" USE_SOURCE_PERMISSIONS)
configure_file("${TEMPLATE}" "${root}/INSTALL" @ONLY)
get_filename_component(archive_dir "${ARCHIVE}" DIRECTORY)
file(MAKE_DIRECTORY "${archive_dir}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar czf "${ARCHIVE}" "${ARCHIVE_STEM}"
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not write ${ARCHIVE} (${status})")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
