# Where `cmake --install` puts everything, under the prefix: the plug-ins where hosts look
# (lib/vst3, lib/lv2), the programs in bin, the manual pages, a desktop entry and an icon for
# the Standalone, and the PipeWire examples in share/dabrelle. A per-user install points the plug-in folders at ~/.vst3 and ~/.lv2.
include(GNUInstallDirs)

# The manual pages carry the project's version, like everything else that shows one.
foreach(page dabrelle dabrelle-standalone)
    configure_file(docs/${page}.1.in "${CMAKE_BINARY_DIR}/man/${page}.1" @ONLY)
endforeach()

# STRING, not PATH: CMake makes a relative PATH given on the command line without a type
# absolute under the current directory, which would install into the build machine's tree.
set(DABRELLE_VST3_DIR "lib/vst3" CACHE STRING "Where the VST3 bundle is installed (relative: under the prefix)")
set(DABRELLE_LV2_DIR "lib/lv2" CACHE STRING "Where the LV2 bundle is installed (relative: under the prefix)")
# The CLAP in a folder of the maker's below lib/clap (hosts search lib/clap and its folders):
# a shared object right below lib/ would have CPack's package call ldconfig for it.
set(DABRELLE_CLAP_DIR "lib/clap/Velmora" CACHE STRING "Where the CLAP is installed (relative: under the prefix)")

get_target_property(dabrelle_vst3_bundle Dabrelle_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(dabrelle_standalone Dabrelle_Standalone JUCE_PLUGIN_ARTEFACT_FILE)

install(DIRECTORY "${dabrelle_vst3_bundle}" DESTINATION "${DABRELLE_VST3_DIR}" USE_SOURCE_PERMISSIONS COMPONENT plugins)
# The LV2 where it is built (Linux and the BSDs: its editor is an X11 UI).
if(TARGET Dabrelle_LV2)
    get_target_property(dabrelle_lv2_bundle Dabrelle_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
    install(DIRECTORY "${dabrelle_lv2_bundle}" DESTINATION "${DABRELLE_LV2_DIR}" USE_SOURCE_PERMISSIONS COMPONENT plugins)
endif()
# The CLAP is a single shared library, where the CLAP kit was there to build it.
if(TARGET Dabrelle_CLAP)
    get_target_property(dabrelle_clap Dabrelle_CLAP JUCE_PLUGIN_ARTEFACT_FILE)
    install(FILES "${dabrelle_clap}" DESTINATION "${DABRELLE_CLAP_DIR}" COMPONENT plugins)
endif()
install(PROGRAMS "${dabrelle_standalone}" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME dabrelle-standalone COMPONENT plugins)

if(TARGET dabrelle)
    install(TARGETS dabrelle RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT plugins)
endif()

# Only install(TARGETS) strips by itself: the bundles' libraries and the Standalone are
# stripped here when an install strips (`cmake --install --strip`, and CPack's package).
foreach(dir IN ITEMS "${DABRELLE_VST3_DIR}/Dabrelle.vst3" "${DABRELLE_LV2_DIR}/Dabrelle.lv2" "${DABRELLE_CLAP_DIR}" "${CMAKE_INSTALL_BINDIR}")
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            set(dir \"${dir}\")
            if(NOT IS_ABSOLUTE \"\${dir}\")
                set(dir \"\${CMAKE_INSTALL_PREFIX}/\${dir}\")
            endif()
            file(GLOB_RECURSE binaries \"\$ENV{DESTDIR}\${dir}/*.so\" \"\$ENV{DESTDIR}\${dir}/*.clap\" \"\$ENV{DESTDIR}\${dir}/dabrelle-standalone\")
            foreach(binary IN LISTS binaries)
                execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${binary}\")
            endforeach()
        endif()" COMPONENT plugins)
endforeach()

# Manual pages and the changelog are installed compressed, as Debian's policy asks.
set(dabrelle_man "${CMAKE_BINARY_DIR}/packaging/dabrelle.1.gz")
set(dabrelle_standalone_man "${CMAKE_BINARY_DIR}/packaging/dabrelle-standalone.1.gz")
set(dabrelle_changelog "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
add_custom_command(OUTPUT "${dabrelle_man}" "${dabrelle_standalone_man}" "${dabrelle_changelog}"
                   COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/packaging"
                   COMMAND gzip -9nc "${CMAKE_BINARY_DIR}/man/dabrelle.1" > "${dabrelle_man}"
                   COMMAND gzip -9nc "${CMAKE_BINARY_DIR}/man/dabrelle-standalone.1" > "${dabrelle_standalone_man}"
                   COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/packaging/changelog" > "${dabrelle_changelog}"
                   DEPENDS "${CMAKE_BINARY_DIR}/man/dabrelle.1" "${CMAKE_BINARY_DIR}/man/dabrelle-standalone.1"
                           "${PROJECT_SOURCE_DIR}/packaging/changelog"
                   VERBATIM)
add_custom_target(dabrelle_docs ALL DEPENDS "${dabrelle_man}" "${dabrelle_standalone_man}" "${dabrelle_changelog}")
install(FILES "${dabrelle_man}" "${dabrelle_standalone_man}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT plugins)

install(FILES packaging/dabrelle-standalone.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT plugins)
install(FILES Resources/icon-256.png DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps" RENAME dabrelle.png
        COMPONENT plugins)
# PipeWire filter-chain configs that make a live microphone of the LV2: examples to copy, in a
# folder PipeWire never reads (its own conf.d folders would enable them for every user).
install(FILES packaging/pipewire/dabrelle-mic-mono.conf packaging/pipewire/dabrelle-mic-stereo.conf
        DESTINATION "${CMAKE_INSTALL_DATADIR}/dabrelle/pipewire" COMPONENT plugins)
install(FILES packaging/copyright "${dabrelle_changelog}" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/dabrelle" COMPONENT plugins)

# The Debian package: `cpack` in a build folder (scripts/package.sh), dabrelle_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dabrelle)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Velmora <support@velmora.audio>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.audio")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The renderer reads what it does not read itself (AAC, ALAC, W64, CAF, MOV, MKV, ...) by
# running ffprobe and ffmpeg; none of FFmpeg's libraries is linked into the package.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plosive remover for voice recordings")
set(CPACK_PACKAGE_DESCRIPTION "VX Dabrelle finds the low-frequency pops of p and b sounds in a voice and
removes them as they pass: it cuts only the band below a split frequency, on
audio delayed by a 5 ms look-ahead, while a burst stands out.

This package holds the VST3, LV2 and CLAP plug-ins, a standalone application
and dabrelle, a renderer that runs the same engine over audio files and
folders.")
include(CPack)
