#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need (Debian 12).
set -euo pipefail

packages=(
    build-essential cmake pkg-config python3
    juce-modules-source libflac-dev libvorbis-dev libogg-dev lv2-dev
    libgtest-dev libbenchmark-dev
    lilv-utils file man-db sox lame vorbis-tools opus-tools ffmpeg libopusfile-dev parallel lintian
    xvfb xauth x11-utils xdotool imagemagick libx11-dev
    calf-plugins zam-plugins lsp-plugins-lv2
    clang libclang-rt-14-dev clang-22 libclang-rt-22-dev
    ardour
    sordi jalv jackd2 audacity
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
