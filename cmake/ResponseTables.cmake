# The band responses rebuilt for the common host rates while building (tools/responsetables), embedded into the
# plug-in's shared code (src/dsp/EmbeddedResponses): the generator runs on the build's target, under its emulator
# when cross-built (QEMU, Wine), so that the table holds what that build's own rebuild gives. After Windows.cmake,
# which names Wine as the Windows build's emulator.
add_executable(dirazozu2-response-tables
    "${CMAKE_SOURCE_DIR}/tools/responsetables/ResponseTables.cpp"
    "${CMAKE_SOURCE_DIR}/src/dsp/MinimumPhaseResponse.cpp"
    "${CMAKE_SOURCE_DIR}/src/dsp/FftwPlanner.cpp")
target_include_directories(dirazozu2-response-tables PRIVATE "${CMAKE_SOURCE_DIR}/src" "${FFTW3_INCLUDE_DIR}")
target_link_libraries(dirazozu2-response-tables PRIVATE "${FFTW3F_STATIC}" "${FFTW3_STATIC}" Threads::Threads)
# A tool of the build, not part of what it proves: no sanitizer (whose leak report would fail the build step).
set_target_properties(dirazozu2-response-tables PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")

file(GLOB DIRAZOZU2_BAND_RESPONSES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/ir/*band_ir_*.wav")
list(SORT DIRAZOZU2_BAND_RESPONSES)
set(tables_dir "${CMAKE_BINARY_DIR}/generated/responses")
set(table "${tables_dir}/rebuilt-responses.bin")
set(table_source "${tables_dir}/RebuiltResponses.cpp")
file(MAKE_DIRECTORY "${tables_dir}")
add_custom_command(OUTPUT "${table}" "${table_source}"
    COMMAND dirazozu2-response-tables "${table}" "${table_source}" ${DIRAZOZU2_BAND_RESPONSES}
    DEPENDS dirazozu2-response-tables ${DIRAZOZU2_BAND_RESPONSES}
    COMMENT "Rebuilding the band responses for the common host rates"
    VERBATIM)

# The source names the table's file alone; the assembler finds it in the table's folder.
set_source_files_properties("${table_source}" PROPERTIES
    GENERATED TRUE
    SKIP_PRECOMPILE_HEADERS ON
    OBJECT_DEPENDS "${table}"
    COMPILE_OPTIONS "-Wa,-I${tables_dir}")
target_sources(DirazozU2 PRIVATE "${table_source}")
