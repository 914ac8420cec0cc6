# Sanitizer configurations are separate build directories: -DDIRAZOZU2_SANITIZE=address or =thread.
set(DIRAZOZU2_SANITIZE "" CACHE STRING "Sanitizer build: empty, 'address' (with undefined and leak) or 'thread'")

if(DIRAZOZU2_SANITIZE STREQUAL "address")
    # Undefined-behaviour checks stay recoverable: only then does the runtime consult the suppression file.
    # The test stage sets halt_on_error, so any report that is not suppressed still ends the run.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    # Position-independent executables start slowly under AddressSanitizer: the dynamic loader relocates the
    # instrumented test program's many references on every start, and CTest starts it once for each of some 450
    # cases (measured: 0.8 s against 2.0 s a start with the other core busy). Executables only; the plug-ins stay
    # position independent.
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
elseif(DIRAZOZU2_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT DIRAZOZU2_SANITIZE STREQUAL "")
    message(FATAL_ERROR "DIRAZOZU2_SANITIZE must be empty, 'address' or 'thread'")
endif()

# A sanitizer report names the function, file and line of every frame, which line tables alone give; the full
# description of types and variables took a fifth of the compile time and most of the object size in these builds.
# Later options win, so this overrides the -g of RelWithDebInfo and Debug.
if(NOT DIRAZOZU2_SANITIZE STREQUAL "")
    add_compile_options(-g1)
endif()

# JUCE's module sources, each a whole module in one translation unit, are most of a sanitizer build's time: the
# instrumented GUI module alone took over five minutes at -O2 and half that at -O1, the level the sanitizers'
# authors advise. Instrumentation is the same at any level; only the optimiser does less in these sources. The
# modules the audio path runs (audio basics, dsp) and the one the editor tests spend their time drawing in
# (graphics) stay at -O1, so the suites do not slow down; the rest (core, events, GUI, plug-in hosting and the
# like) are run but little, and are built unoptimised, which took about half the time again. Our own sources,
# where the tests spend their time, keep the configuration's level.
function(dirazozu2_optimise_juce_modules_for_sanitizers target)
    if(DIRAZOZU2_SANITIZE STREQUAL "")
        return()
    endif()
    file(GLOB juce_module_sources "${JUCE_MODULES_DIR}/*/*.cpp")
    foreach(source IN LISTS juce_module_sources)
        if(source MATCHES "/juce_(audio_basics|dsp|graphics)/")
            set(level -O1)
        else()
            set(level -O0)
        endif()
        set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${level})
    endforeach()
endfunction()
