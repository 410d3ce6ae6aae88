# The checking builds: AddressSanitizer + UBSan with the libFuzzer targets (DABRELLE_ASAN_UBSAN),
# ThreadSanitizer and RealtimeSanitizer (DABRELLE_SANITIZE). Included before JUCE, so that
# JUCE's own code is built with the same flags.
set(DABRELLE_SANITIZE "" CACHE STRING "Sanitized checking build (clang): thread or realtime")
set_property(CACHE DABRELLE_SANITIZE PROPERTY STRINGS "" thread realtime)
if(DABRELLE_ASAN_UBSAN)
    # Also the build the unit tests run in under AddressSanitizer and UndefinedBehaviorSanitizer.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g
                        "-fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/tests/sanitizers/ubsan-ignore.txt")
    add_link_options(-fsanitize=address,undefined)
    # The sanitized unit tests run the engine on its plain-array lanes, the code that
    # processors without SSE2 run; the other builds check the SSE2 lanes.
    add_compile_definitions(DABRELLE_SCALAR_LANES=1)
elseif(DABRELLE_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=thread)
elseif(DABRELLE_SANITIZE STREQUAL "realtime")
    # processBlock is marked nonblocking in this build; the runtime stops the process when it
    # allocates, locks or blocks. (The compile-time effect analysis would flag every call into
    # JUCE, whose functions carry no effect attributes: the runtime check is the one we use.)
    # Newer clang rejects a template constructor in JUCE 7.0.5's AudioPluginInstance that is
    # never instantiated; template bodies are parsed only when used.
    add_compile_options(-fsanitize=realtime -fno-omit-frame-pointer -g -fdelayed-template-parsing)
    add_link_options(-fsanitize=realtime)
    add_compile_definitions(DABRELLE_NONBLOCKING=1)
elseif(NOT DABRELLE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "DABRELLE_SANITIZE must be empty, thread or realtime")
endif()
# The thread and real-time checks drive the processor itself: they need no plug-in hosting,
# and timings mean little under a sanitizer's runtime, so checks that measure them only report.
# The JUCE the programs link (cmake/Core.cmake): the tests' with plug-in hosting, but in the
# thread and real-time checks; the renderer's, the tools' and the engine benchmark's without,
# but in the ASan+UBSan tree, which ships nothing and builds one JUCE for all. (The speed
# table hosts plug-ins: it always links JUCE with hosting.)
if(DABRELLE_SANITIZE STREQUAL "")
    set(DABRELLE_TEST_JUCE dabrelle_juce_hosting)
else()
    set(DABRELLE_TEST_JUCE dabrelle_juce)
    add_compile_definitions(DABRELLE_SANITIZED=1)
endif()
if(DABRELLE_ASAN_UBSAN)
    set(DABRELLE_PROGRAM_JUCE dabrelle_juce_hosting)
else()
    set(DABRELLE_PROGRAM_JUCE dabrelle_juce)
endif()
