#!/usr/bin/env bash
# Installs what is missing, builds the plug-in in release form, installs it for the current
# user with `cmake --install` (the VST3, LV2 and CLAP in ~/.vst3, ~/.lv2 and ~/.clap, the standalone
# application and the renderer in ~/.local/bin, their manual pages, desktop entry and icon
# under ~/.local/share), then runs the renderer on the bundled demo clip.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

# For the current user (scripts/release-options.sh).
. scripts/release-options.sh
build=build-release
# Arguments are more configure options, for example -DFETCHCONTENT_SOURCE_DIR_CLAP=DIR.
cmake -S . -B "$build" "${release_options[@]}" "${user_install_options[@]}" "$@"
cmake --build "$build" --parallel "$(nproc)"
rm -rf ~/.vst3/Dabrelle.vst3 ~/.lv2/Dabrelle.lv2 ~/.clap/Dabrelle.clap
cmake --install "$build" --strip

echo
echo "Installed:"
echo "  VST3        ~/.vst3/Dabrelle.vst3"
echo "  LV2         ~/.lv2/Dabrelle.lv2"
if [ -e ~/.clap/Dabrelle.clap ]; then
    echo "  CLAP        ~/.clap/Dabrelle.clap"
else
    echo "  CLAP        not built: the build was configured with -DDABRELLE_CLAP=OFF (docs/BUILDING.md)"
fi
echo "  Standalone  ~/.local/bin/dabrelle-standalone"
echo "  Renderer    ~/.local/bin/dabrelle (manual: man dabrelle)"
echo "  PipeWire    ~/.local/share/dabrelle/pipewire (live microphone examples, not enabled: see the README)"
echo

# The main job: the renderer on the bundled demo clip.
~/.local/bin/dabrelle demo --out-dir "$PWD/dabrelle-demo"

# A fresh account may not have ~/.local/bin on its PATH yet (Debian adds it at login only
# when the folder existed then): say so, with the line that fixes it. man finds the pages
# from the PATH.
case ":$PATH:" in
    *":$HOME/.local/bin:"*) ;;
    *)
        echo
        echo "Note: ~/.local/bin is not on your PATH, so 'dabrelle' and 'man dabrelle' are not found yet."
        echo "Log in again, or add this line to ~/.bashrc (or ~/.profile) and open a new terminal:"
        echo "  export PATH=\"\$HOME/.local/bin:\$PATH\""
        ;;
esac
