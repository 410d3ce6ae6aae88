# The CLAP plug-in on a wrapper of our own (Source/clap) around the shared code, on the CLAP C
# headers alone. The headers are the system's where installed; otherwise free-audio's `clap` at
# a fixed release, fetched by its commit (FETCHCONTENT_SOURCE_DIR_CLAP gives a copy of it
# instead, and the CLAP kit beside this project's checkouts is that copy, unpacked in the build
# folder). -DDABRELLE_CLAP=OFF leaves the CLAP out. Linux only: the editor is an X11 window.
option(DABRELLE_CLAP "Build the CLAP plug-in" ON)
set(DABRELLE_CLAP_ID "audio.velmora.dabrelle")
set(DABRELLE_CLAP_KIT "${PROJECT_SOURCE_DIR}/../shared/clap-kit.tar.xz" CACHE FILEPATH
    "The CLAP kit archive (the CLAP headers and clap-info), for building without a download")

# Source/clap builds on the plug-in, the state's text form and what the wrappers share.
set_property(GLOBAL APPEND PROPERTY DABRELLE_FOLDERS "clap: plugin state wrapper")

if(NOT DABRELLE_CLAP OR NOT (CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES ".*BSD"))
    set(DABRELLE_CLAP OFF)
    return()
endif()

# The kit, where it is there: unpacked once per archive, for the headers and for clap-info.
if(DABRELLE_CLAP_KIT AND EXISTS "${DABRELLE_CLAP_KIT}")
    set(DABRELLE_CLAP_KIT_DIR "${CMAKE_BINARY_DIR}/clap-kit")
    file(SHA256 "${DABRELLE_CLAP_KIT}" kit_hash)

    if(NOT kit_hash STREQUAL DABRELLE_CLAP_KIT_UNPACKED)
        file(REMOVE_RECURSE "${DABRELLE_CLAP_KIT_DIR}")
        file(ARCHIVE_EXTRACT INPUT "${DABRELLE_CLAP_KIT}" DESTINATION "${DABRELLE_CLAP_KIT_DIR}")
        set(DABRELLE_CLAP_KIT_UNPACKED "${kit_hash}" CACHE INTERNAL "The CLAP kit unpacked in the build folder")
    endif()
endif()

find_path(DABRELLE_CLAP_HEADERS clap/clap.h DOC "The folder holding clap/clap.h")

if(NOT DABRELLE_CLAP_HEADERS)
    if(DABRELLE_CLAP_KIT_DIR AND NOT FETCHCONTENT_SOURCE_DIR_CLAP)
        set(FETCHCONTENT_SOURCE_DIR_CLAP "${DABRELLE_CLAP_KIT_DIR}/clap-juce-extensions/clap-libs/clap")
    endif()

    include(FetchContent)
    FetchContent_Declare(clap
        GIT_REPOSITORY https://github.com/free-audio/clap.git
        GIT_TAG 29ffcc273be7c7c651f6c9953b99e69700e2387a # 1.2.7
        GIT_SHALLOW FALSE)
    FetchContent_GetProperties(clap)

    if(NOT clap_POPULATED)
        FetchContent_Populate(clap)
    endif()

    set(DABRELLE_CLAP_HEADERS "${clap_SOURCE_DIR}/include" CACHE PATH "The folder holding clap/clap.h" FORCE)
endif()

message(STATUS "Dabrelle: CLAP on the headers in ${DABRELLE_CLAP_HEADERS}")

# Beside the other formats' artefacts.
get_target_property(vst3_bundle Dabrelle_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_filename_component(artefacts "${vst3_bundle}" DIRECTORY)
get_filename_component(artefacts "${artefacts}" DIRECTORY)

add_library(Dabrelle_CLAP MODULE
    Source/clap/ClapEditor.cpp
    Source/clap/ClapEntry.cpp
    Source/clap/ClapInstance.cpp
    Source/clap/ClapParams.cpp
    Source/wrapper/HostLoop.cpp)
target_include_directories(Dabrelle_CLAP PRIVATE $<TARGET_PROPERTY:Dabrelle,INCLUDE_DIRECTORIES>)
target_include_directories(Dabrelle_CLAP SYSTEM PRIVATE "${DABRELLE_CLAP_HEADERS}")
target_link_libraries(Dabrelle_CLAP PRIVATE Dabrelle)
if(DABRELLE_ASAN_UBSAN)
    target_link_options(Dabrelle_CLAP PRIVATE "LINKER:-z,undefs") # as the VST3: cmake/Plugin.cmake
else()
    target_link_options(Dabrelle_CLAP PRIVATE "-Wl,--no-undefined")
endif()
target_compile_definitions(Dabrelle_CLAP PRIVATE
    DABRELLE_CLAP_ID="${DABRELLE_CLAP_ID}"
    DABRELLE_MANUAL_URL="${DABRELLE_LV2URI}")
set_target_properties(Dabrelle_CLAP PROPERTIES
    OUTPUT_NAME Dabrelle
    PREFIX ""
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY "${artefacts}/CLAP"
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    JUCE_PLUGIN_ARTEFACT_FILE "${artefacts}/CLAP/Dabrelle.clap")
