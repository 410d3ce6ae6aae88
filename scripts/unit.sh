#!/usr/bin/env bash
# The fast tier, for the edit-build-test loop: rebuilds only the unit test program in build/
# (the code it tests, no plug-in binary) and runs it in one process under Xvfb. Arguments go
# to the test program, for example --gtest_filter='Detector*'.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDABRELLE_TESTS=ON -DDABRELLE_LTO=OFF
cmake --build "$build" --parallel "$(nproc)" --target dabrelle_unit_tests
# From the tests' build folder, where CTest runs them too: some write pictures beside them.
cd "$build/tests"
xvfb-run -a -s "-screen 0 1280x1024x24" ./dabrelle_unit_tests "$@"
