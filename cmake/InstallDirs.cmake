# Where `cmake --install` puts the deliverables. The default prefix is the user's home:
# the VST3 bundle goes to ~/.vst3, the LV2 bundle to ~/.lv2 and the program to ~/.local/bin,
# which is where Linux hosts look for per-user plug-ins. Any other prefix (/usr, /usr/local)
# gets the usual system places: PREFIX/lib/vst3, PREFIX/lib/lv2 and PREFIX/bin.

set (KETTLEWAX_LV2_URI "https://tallowmere.invalid/plugins/kettlewax" CACHE STRING "Stable LV2 URI of the plug-in")

if (CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set (CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix" FORCE)
endif()

if (CMAKE_INSTALL_PREFIX STREQUAL "$ENV{HOME}/.local")
    set (default_vst3 "$ENV{HOME}/.vst3")
    set (default_lv2 "$ENV{HOME}/.lv2")
else()
    set (default_vst3 "${CMAKE_INSTALL_PREFIX}/lib/vst3")
    set (default_lv2 "${CMAKE_INSTALL_PREFIX}/lib/lv2")
endif()

set (KETTLEWAX_VST3_INSTALL_DIR "${default_vst3}" CACHE PATH "Where the VST3 bundle is installed")
set (KETTLEWAX_LV2_INSTALL_DIR "${default_lv2}" CACHE PATH "Where the LV2 bundle is installed")
