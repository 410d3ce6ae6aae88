#!/usr/bin/env bash
# Installs what is missing, builds the plug-in, the tests and the benchmarks (no link-time
# optimisation), runs the whole test suite, then the sanitizer runs and the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDABRELLE_TESTS=ON -DDABRELLE_LTO=OFF
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --timeout 600

# The unit tests under AddressSanitizer + UndefinedBehaviorSanitizer, three threads under
# ThreadSanitizer, the validation checks under RealtimeSanitizer: clang builds of their own.
./scripts/sanitizers.sh

# The fuzz targets, 30 s each, in the AddressSanitizer build.
./scripts/fuzz.sh 30
