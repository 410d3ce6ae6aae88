# The CLAP build of the plug-in, from the CLAP kit: free-audio's clap-juce-extensions with
# its pinned CLAP SDK, unpacked into the build folder (never into the source tree). Without
# the kit the other formats build as before and the CLAP is left out.
set(DABRELLE_CLAP_KIT "${PROJECT_SOURCE_DIR}/../shared/clap-kit.tar.xz" CACHE FILEPATH
    "The CLAP kit archive (clap-juce-extensions and clap-info); empty or missing: no CLAP")
set(DABRELLE_CLAP_ID "audio.velmora.dabrelle")

if(DABRELLE_CLAP_KIT AND EXISTS "${DABRELLE_CLAP_KIT}")
    set(DABRELLE_CLAP_KIT_DIR "${CMAKE_BINARY_DIR}/clap-kit")
    file(SHA256 "${DABRELLE_CLAP_KIT}" kit_hash)

    if(NOT kit_hash STREQUAL DABRELLE_CLAP_KIT_UNPACKED)
        file(REMOVE_RECURSE "${DABRELLE_CLAP_KIT_DIR}")
        file(ARCHIVE_EXTRACT INPUT "${DABRELLE_CLAP_KIT}" DESTINATION "${DABRELLE_CLAP_KIT_DIR}")
        set(DABRELLE_CLAP_KIT_UNPACKED "${kit_hash}" CACHE INTERNAL "The CLAP kit unpacked in the build folder")
    endif()

    add_subdirectory("${DABRELLE_CLAP_KIT_DIR}/clap-juce-extensions" "${CMAKE_BINARY_DIR}/clap-juce-extensions" EXCLUDE_FROM_ALL)

    # Hosts see the parameters in their own units (60 to 300 Hz), as in the other formats.
    clap_juce_extensions_plugin(TARGET Dabrelle
        CLAP_ID "${DABRELLE_CLAP_ID}"
        CLAP_FEATURES audio-effect stereo mono
        CLAP_MANUAL_URL "https://velmora.audio/plugins/dabrelle"
        CLAP_SUPPORT_URL "https://velmora.audio"
        CLAP_USE_JUCE_PARAMETER_RANGES ALL)

    # The wrapper's own code copies names with strncpy to the full size of CLAP's fields.
    target_compile_options(Dabrelle_CLAP PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-stringop-truncation>)

    if(DABRELLE_ASAN_UBSAN)
        target_link_options(Dabrelle_CLAP PRIVATE "LINKER:-z,undefs") # as the other formats: cmake/Plugin.cmake
    endif()

    set(DABRELLE_CLAP ON)
    set(DABRELLE_CLAP_HEADERS "${DABRELLE_CLAP_KIT_DIR}/clap-juce-extensions/clap-libs/clap/include")
    message(STATUS "Dabrelle: CLAP from the kit ${DABRELLE_CLAP_KIT}")
else()
    set(DABRELLE_CLAP OFF)
    message(STATUS "Dabrelle: no CLAP kit at '${DABRELLE_CLAP_KIT}'; the CLAP is not built")
endif()
