# The product's code, one static library a folder of Source/, each declaring the folders it
# builds on; and JUCE compiled once for the programs besides the plug-in.
#
# Every include is written from Source/ ("engine/Lanes.h", "app/render/Render.h"), and a
# folder includes another folder's files only where it declares that folder here itself (not
# through a folder it builds on): tests/layout/check_includes.py holds the includes to these
# declarations, which it reads from the build's folders.txt. The libraries are built only
# where a program links them.
#
# The plug-in's formats (cmake/Plugin.cmake) compile the same sources in their own JUCE
# configuration. The libraries compile against JUCE's headers alone, and a program links the
# JUCE it needs: `dabrelle_juce` without plug-in hosting (the renderer, the tools), or
# `dabrelle_juce_hosting` with VST3 and LV2 hosting (the tests and benchmarks that load the
# built plug-ins). The hosting switches only add classes to JUCE's headers.

# The embedded logo, as BinaryData::logo_png, for the house panel.
juce_add_binary_data(DabrelleData SOURCES "${PROJECT_SOURCE_DIR}/Resources/logo.png")
# JUCE regenerates binary data only when the list of files changes; make it follow their contents.
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_DabrelleData/JuceLibraryCode/BinaryData1.cpp"
                   APPEND DEPENDS "${PROJECT_SOURCE_DIR}/Resources/logo.png")
set_target_properties(DabrelleData PROPERTIES POSITION_INDEPENDENT_CODE ON)

function(dabrelle_juce_library name hosting)
    add_library(${name} STATIC EXCLUDE_FROM_ALL)
    target_compile_definitions(${name}
        PUBLIC
            JUCE_PLUGINHOST_VST3=${hosting}
            JUCE_PLUGINHOST_LV2=${hosting}
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_STANDALONE_APPLICATION=1
            JUCE_MODAL_LOOPS_PERMITTED=1
            JUCE_USE_MP3AUDIOFORMAT=1
        INTERFACE
            $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_link_libraries(${name}
        PRIVATE
            juce::juce_audio_formats
            juce::juce_audio_processors
            juce::juce_dsp
            ${DABRELLE_JUCE_SYSTEM_LIBS}
        PUBLIC
            juce::juce_recommended_config_flags)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

dabrelle_juce_library(dabrelle_juce 0)
dabrelle_juce_library(dabrelle_juce_hosting 1)

# JUCE's headers and settings without its code, for the folders' libraries.
add_library(dabrelle_juce_headers INTERFACE)
target_include_directories(dabrelle_juce_headers INTERFACE $<TARGET_PROPERTY:dabrelle_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(dabrelle_juce_headers INTERFACE $<TARGET_PROPERTY:dabrelle_juce,COMPILE_DEFINITIONS>)

# The JUCE a program links, named by its DABRELLE_JUCE property (dabrelle_juce or
# dabrelle_juce_hosting), after the folders' libraries that need it: a program that names
# none fails to link.
add_library(dabrelle_juce_link INTERFACE)
target_link_libraries(dabrelle_juce_link INTERFACE $<TARGET_PROPERTY:DABRELLE_JUCE>)

# dabrelle_folder(FOLDER [DEPENDS FOLDER...] SOURCES FILE...): the library of Source/FOLDER
# ("plugin" is Source/ itself), dabrelle_FOLDER with / as _, on the folders it depends on.
set_property(GLOBAL PROPERTY DABRELLE_FOLDERS "")
function(dabrelle_folder folder)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;SOURCES")
    set(dir "${PROJECT_SOURCE_DIR}/Source/${folder}")
    if(folder STREQUAL "plugin")
        set(dir "${PROJECT_SOURCE_DIR}/Source")
    endif()
    list(TRANSFORM arg_SOURCES PREPEND "${dir}/")
    string(REPLACE "/" "_" name "dabrelle_${folder}")
    set(depends "")
    foreach(d IN LISTS arg_DEPENDS)
        string(REPLACE "/" "_" d "dabrelle_${d}")
        list(APPEND depends ${d})
    endforeach()

    add_library(${name} STATIC EXCLUDE_FROM_ALL ${arg_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Source")
    target_link_libraries(${name}
        PUBLIC ${depends} dabrelle_juce_link juce::juce_recommended_config_flags dabrelle_warnings
        PRIVATE dabrelle_juce_headers)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        VISIBILITY_INLINES_HIDDEN ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)

    list(JOIN arg_DEPENDS " " declared)
    set_property(GLOBAL APPEND PROPERTY DABRELLE_FOLDERS "${folder}: ${declared}")
endfunction()

# The audio engine's parts: filters, lanes, the detector alone, the burst scores.
dabrelle_folder(engine SOURCES
    BandFilters.cpp
    DetectorPass.cpp)

# The saved state's language, checked before any XML parser sees it, and its text form.
dabrelle_folder(state SOURCES
    StateFormat.cpp
    StateText.cpp)

# The house framework (namespace vx): the control panel, its look, the scaled window.
dabrelle_folder(house SOURCES
    EditorAccess.cpp
    EditorBuild.cpp
    EditorNeon.cpp
    EditorPaint.cpp
    EditorPointer.cpp
    FocusRing.cpp
    Look.cpp
    PanelEntry.cpp
    PanelLayout.cpp
    ParameterControls.cpp
    Readout.cpp
    ScaledEditor.cpp
    WindowSizeFile.cpp)
target_link_libraries(dabrelle_house PUBLIC DabrelleData)

# The plug-in: the processor (its parameters, lifecycle, audio side and saved state) and its
# editor. The formats' entries (Entry.cpp, StandaloneMain.cpp, lv2/) are the plug-in targets'.
dabrelle_folder(plugin DEPENDS engine state house SOURCES
    ActivityColumn.cpp
    EnginePass.cpp
    Processor.cpp
    ProcessorDsp.cpp
    ProcessorState.cpp)

# What the formats on wrappers of our own (the LV2 and the CLAP) share: JUCE's message loop in a
# host not built on JUCE, and the guard at the host's C interface; compiled by their targets, in
# JUCE's plug-in configuration.
set_property(GLOBAL APPEND PROPERTY DABRELLE_FOLDERS "wrapper: ")

# The plug-in's own sources, for the formats' targets.
set(DABRELLE_PLUGIN_SOURCES "")
foreach(folder engine state house plugin)
    get_target_property(sources dabrelle_${folder} SOURCES)
    list(APPEND DABRELLE_PLUGIN_SOURCES ${sources})
endforeach()
