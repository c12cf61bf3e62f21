
set (artefacts_dir "${CMAKE_BINARY_DIR}/Kettlewax_artefacts/${CMAKE_BUILD_TYPE}")

install (DIRECTORY "${artefacts_dir}/VST3/Kettlewax.vst3"
    DESTINATION "${KETTLEWAX_VST3_INSTALL_DIR}" USE_SOURCE_PERMISSIONS COMPONENT plugins)
install (DIRECTORY "${artefacts_dir}/LV2/Kettlewax.lv2"
    DESTINATION "${KETTLEWAX_LV2_INSTALL_DIR}" USE_SOURCE_PERMISSIONS COMPONENT plugins)
# Beside the command-line tool `kettlewax`, a name that differs by more than letter case.
install (PROGRAMS "${artefacts_dir}/Standalone/Kettlewax"
    DESTINATION bin RENAME kettlewax-standalone COMPONENT plugins)
if (TARGET kettlewax_cli)
    install (TARGETS kettlewax_cli RUNTIME DESTINATION bin COMPONENT plugins)
endif()
