# Run by the packages target (cmake -P): everything the Debian package installs, laid out for copying by hand, and
# the INSTALL text, in one folder as a tar.gz whose files keep their modes (the binaries stay executable). The
# files come from the install rules themselves (stripped, as in the package), so the two hold the same.
file(REMOVE_RECURSE "${WORK_DIR}")
set(stage "${WORK_DIR}/stage")
set(root "${WORK_DIR}/${ARCHIVE_STEM}")
# A prefix outside HOME is a system one: the bundles land in <prefix>/lib/lv2 and <prefix>/lib/vst3.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "HOME=${WORK_DIR}/no-home"
                        "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${stage}" --strip
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not install ${BUILD_DIR} into ${stage} (${status})")
endif()

file(MAKE_DIRECTORY "${root}")
file(COPY "${stage}/lib/lv2/DirazozU2.lv2" "${stage}/lib/vst3/DirazozU2.vst3" "${stage}/bin" DESTINATION "${root}"
     USE_SOURCE_PERMISSIONS)
file(COPY "${stage}/share/applications" "${stage}/share/icons" "${stage}/share/metainfo" "${stage}/share/man"
     DESTINATION "${root}/share" USE_SOURCE_PERMISSIONS)
file(COPY "${stage}/share/doc/dirazozu2/copyright" DESTINATION "${root}")
# The licence's text itself, which a system other than Debian may not have where the copyright file points.
file(COPY "${GPL_TEXT}" DESTINATION "${root}")
file(RENAME "${root}/GPL-3" "${root}/COPYING")
configure_file("${TEMPLATE}" "${root}/INSTALL" @ONLY)

get_filename_component(archive_dir "${ARCHIVE}" DIRECTORY)
file(MAKE_DIRECTORY "${archive_dir}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar czf "${ARCHIVE}" "${ARCHIVE_STEM}"
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not write ${ARCHIVE} (${status})")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
