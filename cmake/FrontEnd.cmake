# A front end (tests, benchmarks, the renderer, the validator) links the plug-in's shared code, so that the JUCE
# modules are compiled once for everything; it needs the same include folders and JUCE settings to read the headers.
function(dirazozu2_add_front_end target)
    target_link_libraries(${target} PRIVATE DirazozU2)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:DirazozU2,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<FILTER:$<TARGET_PROPERTY:DirazozU2,COMPILE_DEFINITIONS>,EXCLUDE,JUCE_SHARED_CODE>)
    target_link_libraries(${target} PRIVATE juce::juce_recommended_config_flags)
endfunction()
