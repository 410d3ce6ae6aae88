# The plug-in: its sources, the embedded logo, and JUCE's VST3 and Standalone (and on macOS
# AU) builds of it; the manual pages with the project's version. The LV2 has a wrapper of its
# own (cmake/Lv2.cmake).
set(DABRELLE_LV2URI "https://velmora.audio/plugins/dabrelle")

# The manual pages carry the project's version, like everything else that shows one.
foreach(page dabrelle dabrelle-standalone)
    configure_file(docs/${page}.1.in "${CMAKE_BINARY_DIR}/man/${page}.1" @ONLY)
endforeach()

# The product's own code, compiled into the plug-in and into the test host alike: the
# processor and its editor classes at the root, the engine (the audio thread's side) in
# engine/, the saved state's format and its reading in state/, the house framework in house/.
set(DABRELLE_INCLUDE_DIRS Source Source/engine Source/state)
set(DABRELLE_SOURCES
    Source/ActivityColumn.cpp
    Source/Processor.cpp
    Source/engine/BandFilters.cpp
    Source/engine/DetectorPass.cpp
    Source/engine/EnginePass.cpp
    Source/engine/ProcessorDsp.cpp
    Source/state/ProcessorState.cpp
    Source/state/StateFormat.cpp
    Source/house/EditorAccess.cpp
    Source/house/EditorBuild.cpp
    Source/house/EditorNeon.cpp
    Source/house/EditorPaint.cpp
    Source/house/EditorPointer.cpp
    Source/house/FocusRing.cpp
    Source/house/Look.cpp
    Source/house/PanelEntry.cpp
    Source/house/PanelLayout.cpp
    Source/house/ParameterControls.cpp
    Source/house/Readout.cpp
    Source/house/ScaledEditor.cpp
    Source/house/WindowSizeFile.cpp)

# The embedded logo, as BinaryData::logo_png.
juce_add_binary_data(DabrelleData SOURCES "${PROJECT_SOURCE_DIR}/Resources/logo.png")
# JUCE regenerates binary data only when the list of files changes; make it follow their contents.
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_DabrelleData/JuceLibraryCode/BinaryData1.cpp"
                   APPEND DEPENDS "${PROJECT_SOURCE_DIR}/Resources/logo.png")
set_target_properties(DabrelleData PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(DABRELLE_FORMATS VST3 Standalone)
if(APPLE)
    list(APPEND DABRELLE_FORMATS AU)
endif()

juce_add_plugin(Dabrelle
    COMPANY_NAME "Velmora"
    COMPANY_WEBSITE "https://velmora.audio"
    COMPANY_EMAIL "mailto:support@velmora.audio"
    PRODUCT_NAME "Dabrelle"
    PLUGIN_NAME "VX Dabrelle"
    DESCRIPTION "Plosive remover"
    PLUGIN_MANUFACTURER_CODE Vlmr
    PLUGIN_CODE Dbrl
    FORMATS ${DABRELLE_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Restoration
    AU_MAIN_TYPE kAudioUnitType_Effect)

target_sources(Dabrelle PRIVATE ${DABRELLE_SOURCES} Source/Entry.cpp)
target_include_directories(Dabrelle PRIVATE ${DABRELLE_INCLUDE_DIRS})

# The standalone application has an entry of its own, which answers --help and says when
# there is no display, where JUCE's would fail on its first window.
target_sources(Dabrelle_Standalone PRIVATE Source/StandaloneMain.cpp)
target_compile_definitions(Dabrelle_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT=1)

target_compile_definitions(Dabrelle
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0)

target_link_libraries(Dabrelle
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        DabrelleData
        ${DABRELLE_JUCE_SYSTEM_LIBS}
    PUBLIC
        juce::juce_recommended_config_flags
        dabrelle_warnings)

if(DABRELLE_LTO)
    target_link_libraries(Dabrelle PUBLIC juce::juce_recommended_lto_flags)
endif()
if(DABRELLE_FUZZ)
    # Sanitized plug-in binaries take the sanitizer runtime from the sanitized program that
    # loads them (the tests), so their link leaves those names open.
    target_link_options(Dabrelle_VST3 PRIVATE "LINKER:-z,undefs")
endif()
