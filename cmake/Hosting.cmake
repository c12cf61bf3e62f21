# JUCE's plug-in hosting, compiled once for the programs that load a built bundle as a host
# would: the host check under tests/host and the host benchmark under bench/host. It is a copy
# of the JUCE modules of its own, because the hosting code must not be part of the instrument.
include_guard (GLOBAL)

add_library (kettlewax_hosting_modules STATIC)
target_link_libraries (kettlewax_hosting_modules
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
    PUBLIC
        PkgConfig::KTWX_CODECS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS # what JUCE links into its own programs
        juce::juce_recommended_config_flags)
target_compile_definitions (kettlewax_hosting_modules PUBLIC
    JUCE_STANDALONE_APPLICATION=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1)

# What a program linking it sees: the modules' headers, compiled with the same configuration.
add_library (kettlewax_hosting INTERFACE)
target_link_libraries (kettlewax_hosting INTERFACE kettlewax_hosting_modules)
target_include_directories (kettlewax_hosting INTERFACE
    $<TARGET_PROPERTY:kettlewax_hosting_modules,INCLUDE_DIRECTORIES>)
target_compile_definitions (kettlewax_hosting INTERFACE
    $<TARGET_PROPERTY:kettlewax_hosting_modules,COMPILE_DEFINITIONS>)
target_compile_features (kettlewax_hosting INTERFACE cxx_std_17)
