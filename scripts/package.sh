#!/usr/bin/env bash
# Builds the release (with link-time optimisation) and makes the Debian package
# build-release/dabrelle_<version>_<arch>.deb with CPack: installs under /usr, run-time
# dependencies worked out from the binaries, checked with lintian.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

. scripts/release-options.sh
build=build-release
cmake -S . -B "$build" "${release_options[@]}" "${package_options[@]}"
cmake --build "$build" --parallel "$(nproc)"
rm -f "$build"/dabrelle_*.deb
(cd "$build" && cpack)
deb=$(ls "$build"/dabrelle_*.deb)
lintian "$deb"
echo
echo "Package: $deb (install with: sudo apt install ./$deb)"
