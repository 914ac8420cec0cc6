# The state fuzz target: every input is restored as a host's state and read as a preset file. Included by
# cmake/Fuzzing.cmake at the end of the top folder, so paths here are spelled out in full.
set(DIRAZOZU2_FUZZ_FOLDER "${CMAKE_SOURCE_DIR}/tests/fuzz")

add_executable(dirazozu2_state_fuzzer
    "${DIRAZOZU2_FUZZ_FOLDER}/StateFuzzer.cpp"
    "${CMAKE_SOURCE_DIR}/tests/core/StateRestoreCheck.cpp")
dirazozu2_add_front_end(dirazozu2_state_fuzzer)
target_include_directories(dirazozu2_state_fuzzer PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_compile_options(dirazozu2_state_fuzzer PRIVATE -fsanitize=fuzzer)
target_link_options(dirazozu2_state_fuzzer PRIVATE -fsanitize=fuzzer)
set_target_properties(dirazozu2_state_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/fuzz")

# Coverage feedback from the code under test, so the fuzzer learns which bytes reach new branches.
target_compile_options(DirazozU2 PRIVATE -fsanitize=fuzzer-no-link)
