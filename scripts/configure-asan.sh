#!/usr/bin/env bash
# Configures the clang build in which everything runs under AddressSanitizer and
# UndefinedBehaviorSanitizer: the fuzz targets and the unit tests share it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
mkdir -p "$build"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDABRELLE_ASAN_UBSAN=ON -DDABRELLE_TESTS=ON -DDABRELLE_TOOLS=ON > "$build/configure.log"
