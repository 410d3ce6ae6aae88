# Finding JUCE, the differences of Debian's package, and the warnings every target takes.
# JUCE: an upstream source tree given with DABRELLE_JUCE_DIR (how developers on macOS and
# Windows bring it in), or an installed JUCE: Debian's package or an upstream `cmake --install`.
set(DABRELLE_JUCE_DIR "" CACHE PATH "A JUCE source tree to build with; empty: an installed JUCE (find_package)")
if(DABRELLE_JUCE_DIR)
    add_subdirectory("${DABRELLE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
else()
    find_package(JUCE CONFIG REQUIRED)
endif()

# Debian's JUCE is patched to use the system's image and FLAC/Ogg Vorbis libraries and adds
# targets of its own for them; upstream JUCE carries its own code for both.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    set(DABRELLE_DEBIAN_JUCE ON)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(XIPH REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
    set(DABRELLE_JUCE_SYSTEM_LIBS juce::pkgconfig_JUCE_IMG_LINUX_DEPS PkgConfig::XIPH)
else()
    set(DABRELLE_DEBIAN_JUCE OFF)
    set(DABRELLE_JUCE_SYSTEM_LIBS "")
endif()
if(DABRELLE_JUCE_DIR)
    message(STATUS "Dabrelle: JUCE from ${DABRELLE_JUCE_DIR}")
else()
    message(STATUS "Dabrelle: JUCE ${JUCE_VERSION} (Debian's package: ${DABRELLE_DEBIAN_JUCE})")
endif()

# JUCE's warning set; GCC 12's dangling-pointer check misfires on JUCE's own listener lists.
add_library(dabrelle_warnings INTERFACE)
target_link_libraries(dabrelle_warnings INTERFACE juce::juce_recommended_warning_flags)
target_compile_options(dabrelle_warnings INTERFACE
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>>:-Wno-dangling-pointer>)
if(DABRELLE_SANITIZE STREQUAL "realtime")
    # clang 22 on JUCE 7.0.5's headers and libstdc++ 12: deprecations and a shadowed lambda
    # capture, none in our code.
    target_compile_options(dabrelle_warnings INTERFACE
        -Wno-function-effects -Wno-perf-constraint-implies-noexcept -Wno-deprecated-literal-operator
        -Wno-shadow-uncaptured-local -Wno-deprecated-declarations)
endif()
