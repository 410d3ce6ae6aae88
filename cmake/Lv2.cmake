# The LV2 plug-in on a wrapper of our own (Source/lv2) around the shared code, on the LV2 C
# headers (Debian's lv2-dev): the parameters are control ports that every LV2 host drives,
# and the plug-in instantiates whatever features the host offers. Its description is written
# at build time from the processor by dabrelle-lv2-turtle. Linux only: the editor is an X11 UI.

# Source/lv2 builds on the plug-in, the state's text form and what the wrappers share, as the
# folders of cmake/Core.cmake declare theirs.
set_property(GLOBAL APPEND PROPERTY DABRELLE_FOLDERS "lv2: plugin state wrapper")

if(NOT (CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES ".*BSD"))
    return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(LV2 REQUIRED IMPORTED_TARGET lv2)

# Beside the other formats' artefacts, under the same name JUCE's LV2 had.
get_target_property(vst3_bundle Dabrelle_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_filename_component(artefacts "${vst3_bundle}" DIRECTORY)
get_filename_component(artefacts "${artefacts}" DIRECTORY)
set(lv2_bundle "${artefacts}/LV2/Dabrelle.lv2")

add_library(Dabrelle_LV2 MODULE
    Source/lv2/Lv2Entry.cpp
    Source/lv2/Lv2Features.cpp
    Source/lv2/Lv2Instance.cpp
    Source/wrapper/HostLoop.cpp
    Source/lv2/Lv2Ui.cpp)
# The shared code's include folders (the module headers), as JUCE's own format targets take them.
target_include_directories(Dabrelle_LV2 PRIVATE $<TARGET_PROPERTY:Dabrelle,INCLUDE_DIRECTORIES>)
target_link_libraries(Dabrelle_LV2 PRIVATE Dabrelle PkgConfig::LV2)
if(DABRELLE_ASAN_UBSAN)
    target_link_options(Dabrelle_LV2 PRIVATE "LINKER:-z,undefs") # as the VST3: cmake/Plugin.cmake
else()
    target_link_options(Dabrelle_LV2 PRIVATE "-Wl,--no-undefined")
endif()
target_compile_definitions(Dabrelle_LV2 PRIVATE DABRELLE_LV2_URI="${DABRELLE_LV2URI}")
set_target_properties(Dabrelle_LV2 PROPERTIES
    OUTPUT_NAME Dabrelle
    LIBRARY_OUTPUT_DIRECTORY "${lv2_bundle}"
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    JUCE_PLUGIN_ARTEFACT_FILE "${lv2_bundle}")

add_executable(dabrelle-lv2-turtle Source/lv2/Lv2Turtle.cpp Source/lv2/Lv2TurtleMain.cpp)
target_include_directories(dabrelle-lv2-turtle PRIVATE $<TARGET_PROPERTY:Dabrelle,INCLUDE_DIRECTORIES>)
target_link_libraries(dabrelle-lv2-turtle PRIVATE Dabrelle)
target_compile_definitions(dabrelle-lv2-turtle PRIVATE DABRELLE_LV2_URI="${DABRELLE_LV2URI}")

add_custom_command(TARGET Dabrelle_LV2 POST_BUILD
    COMMAND dabrelle-lv2-turtle "$<TARGET_FILE_DIR:Dabrelle_LV2>" "$<TARGET_FILE_NAME:Dabrelle_LV2>"
    VERBATIM)
# A new writer links the plug-in again, so that the description is written again.
add_dependencies(Dabrelle_LV2 dabrelle-lv2-turtle)
set_property(TARGET Dabrelle_LV2 APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:dabrelle-lv2-turtle>)
