#!/usr/bin/env bash
# Installs what is missing, builds the plug-in in release form, installs the VST3 and LV2
# for the current user (~/.vst3, ~/.lv2) and the standalone application, the renderer and
# the snapshot tool in ~/.local/bin, then runs the renderer on the bundled demo clip.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

build=build-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDABRELLE_TESTS=OFF -DDABRELLE_LTO=ON
cmake --build "$build" --parallel "$(nproc)"

artefacts="$build/Dabrelle_artefacts/Release"
mkdir -p ~/.vst3 ~/.lv2 ~/.local/bin
rm -rf ~/.vst3/Dabrelle.vst3 ~/.lv2/Dabrelle.lv2
cp -r "$artefacts/VST3/Dabrelle.vst3" ~/.vst3/
cp -r "$artefacts/LV2/Dabrelle.lv2" ~/.lv2/
install -m 755 "$artefacts/Standalone/Dabrelle" ~/.local/bin/dabrelle-standalone
install -m 755 "$build/tools/dabrelle-snapshot" ~/.local/bin/dabrelle-snapshot
install -m 755 "$build/tools/dabrelle" ~/.local/bin/dabrelle
mkdir -p ~/.local/share/man/man1
install -m 644 docs/dabrelle.1 ~/.local/share/man/man1/dabrelle.1

echo
echo "Installed:"
echo "  VST3        ~/.vst3/Dabrelle.vst3"
echo "  LV2         ~/.lv2/Dabrelle.lv2"
echo "  Standalone  ~/.local/bin/dabrelle-standalone"
echo "  Snapshot    ~/.local/bin/dabrelle-snapshot"
echo "  Renderer    ~/.local/bin/dabrelle (manual: man dabrelle)"
echo

# The main job: the renderer on the bundled demo clip.
~/.local/bin/dabrelle demo --out-dir "$PWD/dabrelle-demo"
