# Compiled-in bitmaps and fonts. Every file in resources/ is embedded; the editor finds them
# by their JUCE resource names (file name with '.' and '-' turned into '_').
file (GLOB kettlewax_resource_files CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/*.png"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/*.ttf")
if (NOT kettlewax_resource_files)
    set (kettlewax_resource_files "${CMAKE_CURRENT_SOURCE_DIR}/resources/README.md")
endif()
juce_add_binary_data (kettlewax_resources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${kettlewax_resource_files})
set_target_properties (kettlewax_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
