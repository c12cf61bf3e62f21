# Compiler launcher, sanitizers and warning policy.

find_program (KETTLEWAX_CCACHE ccache)
if (KETTLEWAX_CCACHE)
    # juce_core uses __DATE__/__TIME__; without time_macros every rebuild of it misses. The test
    # program's precompiled header needs pch_defines to be cached at all.
    set (launcher "${CMAKE_COMMAND}" -E env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "${KETTLEWAX_CCACHE}")
    set (CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set (CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# The vector code as a processor other than x86 gets it: the generic forms, no x86 instructions
# named, no second builds for AVX2 or AVX chosen at run time (source/dsp/InstructionSet.h). It
# checks on x86 that those forms build and pass the suite.
option (KETTLEWAX_PORTABLE "Build the vector code without x86 instructions, as for other processors" OFF)
if (KETTLEWAX_PORTABLE)
    add_compile_definitions (KETTLEWAX_PORTABLE=1)
endif()

# The vector forms give the plain forms' floats operation by operation, which the tests hold
# them to. x86-64's baseline and the AVX2 builds have no fused multiply-add; where the processor
# has one, the compilers would fuse some of those operations, and differently in each form.
if (NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
    add_compile_options (-ffp-contract=off)
endif()

if (KETTLEWAX_FUZZ)
    if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message (FATAL_ERROR "KETTLEWAX_FUZZ needs clang (libFuzzer)")
    endif()
    set (KETTLEWAX_ASAN ON)
    # Coverage feedback for every file, JUCE's decoders and parsers included: they are what the
    # fuzzers are after.
    add_compile_options (-fsanitize=fuzzer-no-link)
endif()

if (KETTLEWAX_ASAN AND KETTLEWAX_TSAN)
    message (FATAL_ERROR "KETTLEWAX_ASAN and KETTLEWAX_TSAN cannot be combined")
endif()

if (KETTLEWAX_ASAN)
    # JUCE's FLAC decoder shifts negative samples left (defined behaviour from C++20 on), so
    # that one check is left out; every other undefined behaviour stops the program. The array
    # bounds check (part of "undefined", named to keep it there) covers JUCE's module code too:
    # a decoder writing past a table inside its own object is invisible to AddressSanitizer,
    # and the fuzz corpus replay in the unit suite relies on it.
    add_compile_options (-fsanitize=address,undefined,array-bounds -fno-sanitize=shift-base
        -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options (-fsanitize=address,undefined,array-bounds)
elseif (KETTLEWAX_TSAN)
    add_compile_options (-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options (-fsanitize=thread)
endif()

# Clang links the sanitizer runtime into programs only, and a plug-in module finds it in the
# program that loads it; JUCE links the modules with --no-undefined, which would refuse that.
function (kettlewax_allow_sanitizer_runtime_from_host)
    if ((KETTLEWAX_ASAN OR KETTLEWAX_TSAN) AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        foreach (target IN LISTS ARGN)
            if (TARGET ${target})
                target_link_options (${target} PRIVATE "-Wl,-z,undefs")
            endif()
        endforeach()
    endif()
endfunction()

# Warnings as errors for our own sources only; JUCE's module sources keep their own warnings.
function (kettlewax_strict_warnings target)
    get_target_property (sources ${target} SOURCES)
    get_target_property (target_dir ${target} SOURCE_DIR)
    set (own_sources "")
    foreach (source IN LISTS sources)
        get_filename_component (path "${source}" ABSOLUTE BASE_DIR "${target_dir}")
        if (path MATCHES "^${CMAKE_SOURCE_DIR}/(source|tests|bench|tools)/.*\\.cpp$")
            list (APPEND own_sources "${path}")
        endif()
    endforeach()
    # juce_recommended_warning_flags is an interface target; take its flags for our files alone.
    # The fuzz build compiles with clang, whose warning set differs; the g++ builds enforce them.
    get_target_property (flags juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
    if (NOT KETTLEWAX_FUZZ)
        list (APPEND flags -Werror)
    endif()
    set_source_files_properties (${own_sources} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${flags}")
    # The sanitizer builds compile the instrument's own code at -O1, as the sanitizers' guides
    # advise: the suite spends most of its time there and runs about twice as fast. JUCE's
    # modules and the tests stay at -O0, which compiles faster than -O1 would save (and keeps
    # the tests' precompiled header valid for every test file).
    if (KETTLEWAX_ASAN OR KETTLEWAX_TSAN)
        set (instrument_sources "${own_sources}")
        list (FILTER instrument_sources INCLUDE REGEX "^${CMAKE_SOURCE_DIR}/source/")
        set_source_files_properties (${instrument_sources} TARGET_DIRECTORY ${target}
            PROPERTIES COMPILE_OPTIONS "${flags};$<$<CONFIG:Debug>:-O1>")
    endif()
endfunction()
