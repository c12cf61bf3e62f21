# The Debian package, built by CPack from the already built targets:
#   cmake --build build --target kettlewax_package   (or scripts/package)
# writes build/kettlewax_VERSION_ARCH.deb. Its files are the install component `deb`, laid out
# under /usr the Debian way: plug-in bundles in /usr/lib/vst3 and /usr/lib/lv2, programs in
# /usr/bin (the standalone as kettlewax-standalone), the factory library in /usr/share/kettlewax (the instrument looks there when
# /opt/Tallowmere/Kettlewax does not exist), desktop entry, icons, AppStream data, man pages.
# The other install components (plugins, factory) keep serving `cmake --install`.

set (package_dir "${CMAKE_BINARY_DIR}/package")
set (package_sources "${CMAKE_SOURCE_DIR}/packaging")
set (app_id "invalid.tallowmere.Kettlewax")

# Texts that carry the version, and the gzip files Debian wants (-n: no name or time inside,
# so the package's bytes do not depend on when it was built).
configure_file ("${package_sources}/${app_id}.metainfo.xml" "${package_dir}/${app_id}.metainfo.xml" @ONLY)
set (package_gzipped)
foreach (page kettlewax.1 kettlewax-standalone.1 changelog)
    configure_file ("${package_sources}/${page}" "${package_dir}/${page}" @ONLY)
    add_custom_command (OUTPUT "${package_dir}/${page}.gz"
        COMMAND gzip -9 -n -f -k "${package_dir}/${page}"
        DEPENDS "${package_sources}/${page}"
        COMMENT "Compressing ${page} for the package"
        VERBATIM)
    list (APPEND package_gzipped "${package_dir}/${page}.gz")
endforeach()
add_custom_target (kettlewax_package_texts ALL DEPENDS ${package_gzipped})

# Plug-ins are loaded, never run: their files are 644 as in Debian's own LV2 and VST3 packages.
install (DIRECTORY "${artefacts_dir}/VST3/Kettlewax.vst3" DESTINATION lib/vst3 COMPONENT deb
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install (DIRECTORY "${artefacts_dir}/LV2/Kettlewax.lv2" DESTINATION lib/lv2 COMPONENT deb
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Not "Kettlewax": that would differ from the command-line tool's name by letter case alone.
install (PROGRAMS "${artefacts_dir}/Standalone/Kettlewax" DESTINATION bin RENAME kettlewax-standalone COMPONENT deb)
install (TARGETS kettlewax_cli RUNTIME DESTINATION bin COMPONENT deb)
install (DIRECTORY "${CMAKE_BINARY_DIR}/factory/" DESTINATION share/kettlewax COMPONENT deb
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install (FILES "${package_sources}/${app_id}.desktop" DESTINATION share/applications COMPONENT deb)
install (FILES "${package_dir}/${app_id}.metainfo.xml" DESTINATION share/metainfo COMPONENT deb)
foreach (size IN LISTS KETTLEWAX_ICON_SIZES)
    install (FILES "${KETTLEWAX_ICON_DIR}/${size}x${size}/apps/kettlewax.png"
        DESTINATION "share/icons/hicolor/${size}x${size}/apps" COMPONENT deb)
endforeach()
install (FILES "${package_dir}/kettlewax.1.gz" "${package_dir}/kettlewax-standalone.1.gz" DESTINATION share/man/man1 COMPONENT deb)
install (FILES "${package_sources}/copyright" "${package_dir}/changelog.gz" DESTINATION share/doc/kettlewax COMPONENT deb)

# CPack strips only what install (TARGETS) installs; the plug-in bundles and the standalone come
# from JUCE's artefact folders, so they are stripped here, in the staging tree, as Debian's own
# tools strip (the build tree keeps its symbols).
install (CODE "
    foreach (binary lib/vst3/Kettlewax.vst3/Contents/x86_64-linux/Kettlewax.so lib/lv2/Kettlewax.lv2/libKettlewax.so bin/kettlewax-standalone bin/kettlewax)
        execute_process (COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\" RESULT_VARIABLE stripped)
        if (NOT stripped EQUAL 0)
            message (FATAL_ERROR \"cannot strip \${binary}\")
        endif()
    endforeach()" COMPONENT deb)

set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME kettlewax)
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGE_VENDOR Tallowmere)
set (CPACK_PACKAGE_CONTACT "Tallowmere <kettlewax@tallowmere.invalid>")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "sampler instrument that plays one sample chromatically")
set (CPACK_PACKAGE_DESCRIPTION "Kettlewax plays one audio sample across the keyboard on sixteen\n"
    "voices (or one, with glide). Every sample is analysed once: its loudness\n"
    "is normalised, its pitch detected, a seamless sustain loop built and its\n"
    "onset found. Notes pass through envelopes and a fixed chain of effects\n"
    "(doubler/flanger, delay, reverb, wobble, saturation, a three-band\n"
    "compressor, a ladder low-pass and a preamp).\n"
    ".\n"
    "This package holds the VST3 and LV2 plug-ins, the standalone program for\n"
    "ALSA and JACK, the factory library of presets and the kettlewax\n"
    "command-line tool, which renders notes or MIDI files to WAV or FLAC and\n"
    "lists and inspects presets.")
string (REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# One package made of the `deb` component: its name and text are the component's.
set (CPACK_DEBIAN_DEB_PACKAGE_NAME kettlewax)
set (CPACK_DEBIAN_DEB_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X11 libraries (for the standalone window and the plug-in editors) and JACK at
# run time, so dpkg-shlibdeps cannot see them.
set (CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1")
set (CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
# As Debian's LV2 plug-in packages declare, for hosts that depend on any plug-in.
set (CPACK_DEBIAN_PACKAGE_PROVIDES "lv2-plugin")
set (CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set (CPACK_STRIP_FILES ON)
set (CPACK_DEB_COMPONENT_INSTALL ON)
set (CPACK_COMPONENTS_ALL deb)
# One package per component and no groups: the one component `deb` is the package.
set (CPACK_COMPONENTS_GROUPING IGNORE)
set (CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set (CPACK_OUTPUT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackConfig.cmake")
include (CPack)

add_custom_target (kettlewax_package
    COMMAND "${CMAKE_CPACK_COMMAND}" --config "${CMAKE_BINARY_DIR}/CPackConfig.cmake"
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    COMMENT "Building the Debian package"
    VERBATIM)
add_dependencies (kettlewax_package Kettlewax_All kettlewax_cli kettlewax_factory_library kettlewax_icons kettlewax_package_texts)

# A package of a sanitizer build is no package: the test runs in ordinary builds only.
if (KETTLEWAX_BUILD_TESTS AND NOT KETTLEWAX_ASAN AND NOT KETTLEWAX_TSAN)
    add_test (NAME kettlewax_package_layout
        COMMAND "${CMAKE_SOURCE_DIR}/tests/package/check-package.sh"
            "${CMAKE_CPACK_COMMAND}" "${CMAKE_BINARY_DIR}/CPackConfig.cmake" "${CMAKE_SOURCE_DIR}/tests/fixtures/audio/tone-a3.mp3")
    set_tests_properties (kettlewax_package_layout PROPERTIES TIMEOUT 600)
endif()
