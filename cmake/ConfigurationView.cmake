# kettlewax_configuration_view (name target): an INTERFACE library that links `target` and
# hands whatever links it the same include folders and definitions `target` was compiled with,
# so a program built beside a library of JUCE modules sees exactly the modules' configuration.
include_guard (GLOBAL)

function (kettlewax_configuration_view name target)
    add_library (${name} INTERFACE)
    target_link_libraries (${name} INTERFACE ${target})
    target_include_directories (${name} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions (${name} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_compile_features (${name} INTERFACE cxx_std_17)
endfunction()
