#!/usr/bin/env bash
# The sanitizer runs of the test command, each in a clang build of its own:
#   address   the unit tests under AddressSanitizer + UndefinedBehaviorSanitizer (the build
#             the fuzz targets share);
#   thread    three threads at once (audio, message thread with the editor's timers and
#             painting, automation) under ThreadSanitizer;
#   realtime  the validation checks on the processor itself with clang 22's RealtimeSanitizer,
#             processBlock marked nonblocking.
# Usage: sanitizers.sh [address] [thread] [realtime]   (all three when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(address thread realtime)

# A display for the editors that the unit tests and the checks open.
display() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; }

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
        # JUCE's LV2 helper loads the plug-in at build time to write its manifest; the
        # caches it leaves at exit are no finding of ours.
        ASAN_OPTIONS=detect_leaks=0 cmake --build build-fuzz --parallel "$jobs" --target dabrelle_tests
        ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            display ctest --test-dir build-fuzz -L unit --output-on-failure --timeout 900
        ;;
    thread)
        configure build-tsan thread ""
        cmake --build build-tsan --parallel "$jobs" --target dabrelle_thread_stress
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" display ./build-tsan/tests/dabrelle_thread_stress 12
        ;;
    realtime)
        configure build-rtsan realtime -22
        cmake --build build-rtsan --parallel "$jobs" --target dabrelle-validate
        RTSAN_OPTIONS="halt_on_error=1" display ./build-rtsan/tests/dabrelle-validate --direct
        ;;
    *)
        echo "unknown sanitizer: $kind"; exit 2 ;;
    esac
done

echo "sanitizer runs passed"
