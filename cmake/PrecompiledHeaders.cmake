# Precompiled JUCE headers. Every source of ours that sees JUCE parses the same module headers: about five seconds
# of each file's compile, which is most of it in a release build and nearly half under a sanitizer. A target with
# many such sources parses them once into a precompiled header instead.
include_guard(GLOBAL)

option(DIRAZOZU2_PRECOMPILE_HEADERS "Precompile the JUCE headers for the targets with many sources" ON)

set(DIRAZOZU2_PRECOMPILED_JUCE_HEADERS
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_dsp/juce_dsp.h>)

# dirazozu2_precompile_headers(target [header ...]): the JUCE headers and any others given, parsed once per target.
function(dirazozu2_precompile_headers target)
    if(NOT DIRAZOZU2_PRECOMPILE_HEADERS)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${DIRAZOZU2_PRECOMPILED_JUCE_HEADERS} ${ARGN})
endfunction()

# A JUCE module's own source must be the first thing its translation unit reads (it refuses to compile after its
# header), so the module sources that JUCE adds to a target never take the precompiled header. Source properties
# belong to a folder, hence the folder of the target that compiles them.
function(dirazozu2_exclude_juce_modules_from_precompiled_headers target)
    file(GLOB juce_module_sources "${JUCE_MODULES_DIR}/*/*.cpp")
    set_source_files_properties(${juce_module_sources} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
