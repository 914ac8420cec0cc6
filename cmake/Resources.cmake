# Compiles every embedded file under resources/ into the BinaryData namespace; names follow the file names.
file(GLOB_RECURSE DIRAZOZU2_RESOURCE_FILES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/resources/*.wav"
    "${CMAKE_SOURCE_DIR}/resources/*.json"
    "${CMAKE_SOURCE_DIR}/resources/*.png"
    "${CMAKE_SOURCE_DIR}/resources/*.ttf")
# MOD's pedal is not the plug-in's to draw: its files go into the LV2 bundle (src/lv2/CMakeLists.txt), not the binary.
list(FILTER DIRAZOZU2_RESOURCE_FILES EXCLUDE REGEX "/resources/modgui/")
# The desktop icons (resources/icons) are installed beside the Standalone, not compiled into it.
list(FILTER DIRAZOZU2_RESOURCE_FILES EXCLUDE REGEX "/resources/icons/")
list(SORT DIRAZOZU2_RESOURCE_FILES)

if(DIRAZOZU2_RESOURCE_FILES)
    juce_add_binary_data(DirazozU2Resources
        HEADER_NAME BinaryData.h
        NAMESPACE BinaryData
        SOURCES ${DIRAZOZU2_RESOURCE_FILES})
    set_target_properties(DirazozU2Resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
endif()
