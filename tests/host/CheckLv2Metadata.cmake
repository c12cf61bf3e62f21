# Checks the metadata of the built LV2 bundle: no empty URI or label anywhere in its Turtle
# files, the maker's home page and mail address, the version, a named preset; then, when
# Debian's sord_validate and the LV2 schemas are installed, that the files validate with no
# complaint beyond the ones JUCE's LV2 wrapper always causes.
# Usage: cmake -DBUNDLE=path/Kettlewax.lv2 -DWEBSITE=... -DEMAIL=... -DVERSION=... -P CheckLv2Metadata.cmake

set (failures 0)
macro (fail message)
    message ("  FAIL ${message}")
    math (EXPR failures "${failures} + 1")
endmacro()

file (GLOB ttl_files "${BUNDLE}/*.ttl")
if (NOT ttl_files)
    message (FATAL_ERROR "no Turtle files in ${BUNDLE}")
endif()

set (all_text "")
foreach (ttl IN LISTS ttl_files)
    file (READ "${ttl}" text)
    get_filename_component (name "${ttl}" NAME)
    if (text MATCHES "<>")
        fail ("${name} has an empty URI <>")
    endif()
    if (text MATCHES "rdfs:label \"\"" OR text MATCHES "lv2:name \"\"" OR text MATCHES "doap:name \"\"")
        fail ("${name} has an empty label or name")
    endif()
    string (APPEND all_text "${text}")
endforeach()

foreach (expected
        "foaf:homepage <${WEBSITE}>"
        "foaf:mbox <${EMAIL}>"
        "doap:revision \"${VERSION}\""
        "a pset:Preset")
    string (FIND "${all_text}" "${expected}" at)
    if (at EQUAL -1)
        fail ("no ${expected}")
    else()
        message ("  ok   ${expected}")
    endif()
endforeach()

string (FIND "${all_text}" "a pset:Preset" preset_at)
if (preset_at GREATER -1)
    string (SUBSTRING "${all_text}" ${preset_at} 400 preset)
    if (preset MATCHES "rdfs:label \"([^\"]+)\"")
        message ("  ok   the preset is labelled \"${CMAKE_MATCH_1}\"")
    else()
        fail ("the preset has no label")
    endif()
endif()

# Only the LV2 standard's own bundles (lv2-dev's): a user's other plug-ins under the same
# folder bring Turtle files of their own, and their complaints are not ours.
set (lv2_standard_bundles
    atom buf-size core data-access dynmanifest event instance-access log midi morph options
    parameters patch port-groups port-props presets resize-port schemas state time ui units
    uri-map urid worker)
set (schemas "")
foreach (lv2_dir IN ITEMS /usr/lib/lv2 /usr/local/lib/lv2)
    foreach (bundle IN LISTS lv2_standard_bundles)
        file (GLOB bundle_ttl "${lv2_dir}/${bundle}.lv2/*.ttl")
        list (APPEND schemas ${bundle_ttl})
    endforeach()
    if (schemas)
        break()
    endif()
endforeach()

find_program (SORD_VALIDATE sord_validate)
if (SORD_VALIDATE AND schemas)
    list (LENGTH schemas schema_count)
    message ("  validating against ${schema_count} files of the LV2 standard:")
    foreach (schema IN LISTS schemas)
        message ("       ${schema}")
    endforeach()
    execute_process (COMMAND "${SORD_VALIDATE}" ${schemas} ${ttl_files}
        OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string (REGEX MATCHALL "error: [^\n]*" errors "${out}${err}")
    list (LENGTH errors count)
    # What JUCE's wrapper writes for every plug-in: port properties on parameters, the version
    # and maintainer of the plug-in, the UI's features and its internal program property.
    set (wrapper_complaints
        "error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port>"
        "error: Subject not in domain <http://usefulinc.com/ns/doap#Project>"
        "error: Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>"
        "error: Object not in range <http://lv2plug.in/ns/lv2core#Feature>"
        "error: Use of undefined property"
        "error: Property <[^>]*:Program> has no label")
    set (unexpected 0)
    foreach (error IN LISTS errors)
        set (known FALSE)
        foreach (pattern IN LISTS wrapper_complaints)
            if (error MATCHES "^${pattern}$")
                set (known TRUE)
            endif()
        endforeach()
        if (NOT known)
            fail ("sord_validate: ${error}")
            math (EXPR unexpected "${unexpected} + 1")
        endif()
    endforeach()
    message ("  ok   sord_validate: ${count} complaints, ${unexpected} beyond JUCE's wrapper's own")
else()
    message ("  (sord_validate or the LV2 schemas are not installed: not validated)")
endif()

if (failures GREATER 0)
    message (FATAL_ERROR "${failures} metadata checks failed")
endif()
message ("all metadata checks passed")
