# JUCE's plug-in hosting, compiled once for the programs that load a built bundle as a host
# would: the host check under tests/host and the host benchmark under bench/host. It is a copy
# of the JUCE modules of its own, because the hosting code must not be part of the instrument.
include_guard (GLOBAL)
include ("${CMAKE_CURRENT_LIST_DIR}/ConfigurationView.cmake")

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
kettlewax_configuration_view (kettlewax_hosting kettlewax_hosting_modules)
