#!/usr/bin/env bash
# Builds the release (with link-time optimisation) and makes the Debian package
# build-release/dabrelle_<version>_<arch>.deb with CPack: installs under /usr, run-time
# dependencies worked out from the binaries, checked with lintian.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

build=build-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDABRELLE_TESTS=OFF -DDABRELLE_LTO=ON \
    -DCMAKE_INSTALL_PREFIX=/usr -DDABRELLE_VST3_DIR=lib/vst3 -DDABRELLE_LV2_DIR=lib/lv2
cmake --build "$build" --parallel "$(nproc)"
rm -f "$build"/dabrelle_*.deb
(cd "$build" && cpack)
deb=$(ls "$build"/dabrelle_*.deb)
lintian "$deb"
echo
echo "Package: $deb (install with: sudo apt install ./$deb)"
