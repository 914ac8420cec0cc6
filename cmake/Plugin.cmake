# The plug-in: one shared-code static library (our sources and the JUCE modules, compiled once) and its formats.
# JUCE builds the VST3 and the Standalone (and the Audio Unit on macOS); the LV2 is the project's own front end
# (src/lv2), built on Linux only: Windows hosts load VST3, and LV2 is rare there.
set(DIRAZOZU2_FORMATS VST3 Standalone)
if(APPLE)
    list(APPEND DIRAZOZU2_FORMATS AU)
endif()
if(WIN32)
    set(DIRAZOZU2_HOSTS_LV2 0)
else()
    set(DIRAZOZU2_HOSTS_LV2 1)
endif()

# The LV2 plug-in's URI, which hosts store in sessions; src/lv2/PortLayout.h spells it for the code.
set(DIRAZOZU2_LV2URI "https://plugins.velmora.example/DirazozU2")

juce_add_plugin(DirazozU2
    PRODUCT_NAME "DirazozU2"
    COMPANY_NAME "Velmora"
    COMPANY_WEBSITE "https://plugins.velmora.example"
    BUNDLE_ID "example.velmora.DirazozU2"
    DESCRIPTION "Neural drive and impulse-response tone stage"
    VERSION ${PROJECT_VERSION}
    FORMATS ${DIRAZOZU2_FORMATS}
    PLUGIN_MANUFACTURER_CODE Velm
    PLUGIN_CODE Drz2
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    AU_MAIN_TYPE kAudioUnitType_MusicEffect
    AU_EXPORT_PREFIX DirazozU2AU
    VST3_CATEGORIES Fx Distortion EQ
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB_RECURSE DIRAZOZU2_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/src/graph/*.cpp"
    "${CMAKE_SOURCE_DIR}/src/core/*.cpp"
    "${CMAKE_SOURCE_DIR}/src/dsp/*.cpp"
    "${CMAKE_SOURCE_DIR}/src/presets/*.cpp"
    "${CMAKE_SOURCE_DIR}/src/editor/*.cpp")

# The convolution's loops are compiled twice, for any processor and with AVX2 and FMA, and ConvolutionKernels.cpp
# chooses one when the binary is loaded. None of the three sees the precompiled JUCE headers: they need none, and
# an inline function from them compiled with AVX2 could be the copy the linker keeps for every caller. A
# multi-architecture macOS build compiles each source for arm64 too, where the AVX2 build cannot exist.
set(convolutionKernels "${CMAKE_SOURCE_DIR}/src/dsp/ConvolutionKernels.cpp")
set(convolutionLoopsGeneric "${CMAKE_SOURCE_DIR}/src/dsp/ConvolutionKernelsGeneric.cpp")
set(convolutionLoopsAvx2 "${CMAKE_SOURCE_DIR}/src/dsp/ConvolutionKernelsAvx2.cpp")
set_source_files_properties("${convolutionKernels}" "${convolutionLoopsGeneric}" "${convolutionLoopsAvx2}"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
list(LENGTH CMAKE_OSX_ARCHITECTURES osxArchitectureCount)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND osxArchitectureCount LESS_EQUAL 1)
    set_source_files_properties("${convolutionLoopsAvx2}" PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
    set_source_files_properties("${convolutionKernels}" PROPERTIES COMPILE_DEFINITIONS
        DIRAZOZU2_HAVE_AVX2_CONVOLUTION=1)
else()
    list(REMOVE_ITEM DIRAZOZU2_SOURCES "${convolutionLoopsAvx2}")
endif()

target_sources(DirazozU2 PRIVATE ${DIRAZOZU2_SOURCES})
target_include_directories(DirazozU2 PUBLIC "${CMAKE_SOURCE_DIR}/src")
dirazozu2_precompile_headers(DirazozU2)
dirazozu2_exclude_juce_modules_from_precompiled_headers(DirazozU2)
dirazozu2_optimise_juce_modules_for_sanitizers(DirazozU2)

# These settings are part of every translation unit that sees JUCE, ours and the front ends' alike. MIDI is
# accepted and ignored, so hosts are not offered thousands of MIDI-controller parameters through VST3.
target_compile_definitions(DirazozU2 PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=${DIRAZOZU2_HOSTS_LV2}
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

target_link_libraries(DirazozU2
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
    PUBLIC
        dirazozu2_neural
        Threads::Threads)

if(TARGET DirazozU2Resources)
    target_link_libraries(DirazozU2 PUBLIC DirazozU2Resources)
endif()

target_include_directories(DirazozU2 PRIVATE "${FFTW3_INCLUDE_DIR}")
target_link_libraries(DirazozU2 PUBLIC "${FFTW3F_STATIC}" "${FFTW3_STATIC}")
# A VST3 on Linux is found by these three names; a build against the Debian 11 root exports nothing else
# (cmake/PortableLinux.cmake).
if(TARGET DirazozU2_VST3)
    set_target_properties(DirazozU2_VST3 PROPERTIES DIRAZOZU2_EXPORTED_SYMBOLS "GetPluginFactory;ModuleEntry;ModuleExit")
endif()

# Keep FFTW's symbols inside the plug-in binaries so they cannot clash with a host's own FFTW.
foreach(format IN LISTS DIRAZOZU2_FORMATS)
    if(TARGET DirazozU2_${format} AND NOT format STREQUAL "Standalone")
        target_link_options(DirazozU2_${format} PRIVATE "-Wl,--exclude-libs,ALL")
    endif()
endforeach()

if(DIRAZOZU2_USE_FFTW)
    # Only JUCE's FFT looks at this, so only its translation unit gets it: switching costs one file's rebuild.
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_dsp/juce_dsp.cpp" TARGET_DIRECTORY DirazozU2
        PROPERTIES COMPILE_DEFINITIONS "JUCE_DSP_USE_STATIC_FFTW=1")
endif()
