#!/usr/bin/env bash
# The sanitizer runs of the test command, each in a clang build of its own:
#   address   the unit and hosted tests under AddressSanitizer + UndefinedBehaviorSanitizer
#             (the build the fuzz targets share);
#   thread    three threads at once (audio, message thread with the editor's timers and
#             painting, automation) under ThreadSanitizer, then the renderer's threads
#             (reading ahead and writing behind, jobs side by side, an interrupted render);
#   realtime  the validation checks on the processor itself with clang 22's RealtimeSanitizer,
#             processBlock marked nonblocking; then the plain build's VST3 in a host of JUCE's
#             VST3 hosting built with it, its process call nonblocking, the editor closed and
#             open: any report in the plug-in that is not one of JUCE's wrapper's known ones fails;
#             then the CLAP as shipped (the main build's) in a CLAP host of that build, its
#             process, flush and parameter events nonblocking, the editor closed and then open.
# Usage: sanitizers.sh [address] [thread] [realtime]   (all three when none is named)
# DABRELLE_JOBS sets the build's parallel jobs (the processors' count by default).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${DABRELLE_JOBS:-$(nproc)}"
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(address thread realtime)

# A display for the editors that the unit tests and the checks open.
display() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; }

# The renderer of a thread-sanitized build on the demo clip made stereo, poly and long.
render_under_tsan() {
    local dir; dir="$(mktemp -d)"
    local dabrelle=./build-tsan/Source/app/dabrelle
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
    sox Resources/demo/demo.wav -b 24 "$dir/stereo.wav" remix 1 1v0.8
    sox Resources/demo/demo.wav -b 16 "$dir/poly.flac" remix 1 1v0.7 1v0.5 1v0.3
    sox Resources/demo/demo.wav "$dir/long.aiff" repeat 80
    "$dabrelle" process "$dir/stereo.wav" "$dir/poly.flac" Resources/demo/demo.wav --out-dir "$dir/out" --jobs 3 \
        --report "$dir/out/report.csv" --plot "$dir/out/plots" > /dev/null
    "$dabrelle" process "$dir/stereo.wav" --analyze > /dev/null
    # Interrupted part way: it must stop, say so and leave no file.
    local rc=0
    timeout -s INT 1 "$dabrelle" process "$dir/long.aiff" -o "$dir/long_out.aiff" > /dev/null 2>&1 || rc=$?
    [ "$rc" -ne 0 ] && [ ! -e "$dir/long_out.aiff" ] || { echo "interrupted render under TSan: rc $rc"; exit 1; }
    rm -rf "$dir"
    unset TSAN_OPTIONS
}

# configure DIR KIND CLANG_SUFFIX: a checking build of the processor alone under one sanitizer.
configure() {
    mkdir -p "$1"
    CC="clang$3" CXX="clang++$3" cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDABRELLE_SANITIZE="$2" -DDABRELLE_TESTS=ON -DDABRELLE_TOOLS=OFF > "$1/configure.log"
}

for kind in "${kinds[@]}"; do
    echo "== $kind sanitizer"
    case "$kind" in
    address)
        ./scripts/configure-asan.sh
        # dabrelle-lv2-turtle makes a processor at build time to write the LV2 bundle's
        # description; JUCE's caches it leaves at exit are no finding of ours.
        ASAN_OPTIONS=detect_leaks=0 cmake --build build-fuzz --parallel "$jobs" --target dabrelle_unit_tests dabrelle_hosted_tests
        ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            display ctest --test-dir build-fuzz -L 'unit|hosted' -LE display --output-on-failure --timeout 900
        ;;
    thread)
        configure build-tsan thread ""
        cmake --build build-tsan --parallel "$jobs" --target dabrelle_thread_stress dabrelle
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" display ./build-tsan/tests/dabrelle_thread_stress 12
        render_under_tsan
        ;;
    realtime)
        configure build-rtsan realtime -22
        cmake --build build-rtsan --parallel "$jobs" --target dabrelle-validate dabrelle-clap-realtime
        RTSAN_OPTIONS="halt_on_error=1" display ./build-rtsan/tests/dabrelle-validate --direct
        # The VST3 as users get it: the plain Release build's, built if it is not there.
        [ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DDABRELLE_TESTS=ON -DDABRELLE_LTO=OFF > /dev/null
        cmake --build build --parallel "$jobs" --target Dabrelle_VST3
        cmake --build build-rtsan --parallel "$jobs" --target dabrelle_vst3_rtsan_host
        reports="$(mktemp)"
        rc=0
        # A home of its own for the editors: the window size they save is neither the user's
        # nor another run's, and they open at the size the hosts' clicks expect.
        home="$(mktemp -d)"
        HOME="$home" RTSAN_OPTIONS="halt_on_error=0:external_symbolizer_path=$(command -v llvm-symbolizer)" \
            display timeout 300 ./build-rtsan/tests/dabrelle_vst3_rtsan_host build/Dabrelle_artefacts/Release/VST3/Dabrelle.vst3 \
            2> "$reports" || rc=$?
        # The host exits 1 when the sanitizer reported anything; 2 or more is a failure of its own.
        [ "$rc" -le 1 ] || { cat "$reports"; echo "the VST3 host failed: rc $rc"; exit 1; }
        python3 tests/sanitizers/rtsan_reports.py "$reports" Dabrelle.vst3 || { echo "real-time reports in the VST3 (full reports in $reports)"; exit 1; }
        rm -f "$reports"
        # The CLAP as users get it, from the same plain build.
        cmake --build build --parallel "$jobs" --target Dabrelle_CLAP
        clap=build/Dabrelle_artefacts/Release/CLAP/Dabrelle.clap
        rm -rf "$home"
        home="$(mktemp -d)"
        HOME="$home" RTSAN_OPTIONS="halt_on_error=1" timeout 120 ./build-rtsan/tests/dabrelle-clap-realtime "$clap"
        HOME="$home" RTSAN_OPTIONS="halt_on_error=1" timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" \
            ./build-rtsan/tests/dabrelle-clap-realtime "$clap" --editor
        rm -rf "$home"
        ;;
    *)
        echo "unknown sanitizer: $kind"; exit 2 ;;
    esac
done

echo "sanitizer runs passed"
