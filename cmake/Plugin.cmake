# The plug-in: JUCE's VST3 and Standalone (and on macOS AU) builds of the plug-in's sources
# (the folders cmake/Core.cmake declares). The LV2 has a wrapper of its own (cmake/Lv2.cmake).
set(DABRELLE_LV2URI "https://velmora.audio/plugins/dabrelle")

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

target_sources(Dabrelle PRIVATE ${DABRELLE_PLUGIN_SOURCES} Source/Entry.cpp)
target_include_directories(Dabrelle PRIVATE Source)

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
if(DABRELLE_ASAN_UBSAN)
    # Sanitized plug-in binaries take the sanitizer runtime from the sanitized program that
    # loads them (the tests), so their link leaves those names open.
    target_link_options(Dabrelle_VST3 PRIVATE "LINKER:-z,undefs")
endif()
