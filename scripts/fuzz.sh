#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (everything under AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for the given number of seconds (default 600).
# The test command runs it for 30 s a target; run it longer by hand: ./scripts/fuzz.sh 3600
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"

build=build-fuzz
./scripts/configure-asan.sh
targets=(state window_size panel cli flac_length)
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"

# Short runs (the test command's) follow a fixed random seed, so that they explore the same
# inputs every time; longer runs explore freely.
seed=""
[ "$seconds" -le 60 ] && seed="-seed=1"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1

for t in "${targets[@]}"; do
    work="$build/corpus/$t"
    mkdir -p "$work"
    echo "== fuzz_$t for ${seconds} s"
    # New inputs go to the work folder; the seeds in the repository are only read.
    log="$build/fuzz_$t.log"
    # Building a panel fills JUCE's font and image caches, so libFuzzer's leak check after
    # each input would scan the heap nearly every time (a sixth of the speed); LeakSanitizer
    # still checks the whole run at exit.
    extra=""
    [ "$t" = panel ] && extra="-detect_leaks=0"
    # The state reader's faults live in deep and wide blocks: room for them, and the format's
    # tokens to build them from.
    [ "$t" = state ] && extra="-dict=../fuzz/state.dict -max_len=2097152"
    status=0
    (cd "$build" && "./fuzz/fuzz_$t" -max_total_time="$seconds" $seed $extra -print_final_stats=1 -timeout=20 \
        -rss_limit_mb=4096 "corpus/$t" "../fuzz/corpus/$t") > "$log" 2>&1 || status=$?
    grep -E "^#[0-9]+.*DONE|stat::number_of_executed_units|ERROR|SUMMARY" "$log" || true

    if [ "$status" -ne 0 ]; then
        echo "fuzz_$t FAILED (exit $status); the input that failed is in $build, the whole log in $log"
        tail -n 40 "$log"
        exit 1
    fi
done

echo "fuzzing passed"
