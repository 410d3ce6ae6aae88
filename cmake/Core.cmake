# The product's code as a static library, for the renderer, the tools, the tests and the
# benchmarks.
if(DABRELLE_TESTS OR DABRELLE_TOOLS OR DABRELLE_FUZZ)
    # The product's code with JUCE built for the tools and tests, which also host the built
    # plug-in binaries through JUCE's own plug-in hosting; the plug-in itself must not carry it.
    list(TRANSFORM DABRELLE_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/" OUTPUT_VARIABLE core_sources)
    if(DABRELLE_FUZZ)
        # The sanitized unit tests run the engine on its plain-array lanes, the code that
        # processors without SSE2 run; the other builds check the SSE2 lanes.
        set_source_files_properties(${core_sources} PROPERTIES COMPILE_DEFINITIONS DABRELLE_SCALAR_LANES=1)
    endif()
    add_library(dabrelle_core STATIC ${core_sources})

    list(TRANSFORM DABRELLE_INCLUDE_DIRS PREPEND "${PROJECT_SOURCE_DIR}/" OUTPUT_VARIABLE core_include_dirs)
    target_include_directories(dabrelle_core PUBLIC ${core_include_dirs})

    target_compile_definitions(dabrelle_core
        PUBLIC
            JUCE_PLUGINHOST_VST3=$<BOOL:${DABRELLE_CORE_HOSTING}>
            JUCE_PLUGINHOST_LV2=$<BOOL:${DABRELLE_CORE_HOSTING}>
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_STANDALONE_APPLICATION=1
            JUCE_MODAL_LOOPS_PERMITTED=1
            JUCE_USE_MP3AUDIOFORMAT=1
        INTERFACE
            $<TARGET_PROPERTY:dabrelle_core,COMPILE_DEFINITIONS>)

    target_include_directories(dabrelle_core
        INTERFACE $<TARGET_PROPERTY:dabrelle_core,INCLUDE_DIRECTORIES>)

    target_link_libraries(dabrelle_core
        PRIVATE
            juce::juce_audio_formats
            juce::juce_audio_processors
            juce::juce_dsp
            ${DABRELLE_JUCE_SYSTEM_LIBS}
        PUBLIC
            DabrelleData
            juce::juce_recommended_config_flags
            dabrelle_warnings)

    set_target_properties(dabrelle_core PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        VISIBILITY_INLINES_HIDDEN ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endif()
