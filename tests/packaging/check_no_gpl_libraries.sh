#!/usr/bin/env bash
# No binary we ship links a GPL library. Debian builds FFmpeg's libraries (libavcodec,
# libavformat, ...) with GPL parts (x264, x265, postproc), so they must not be linked: the
# renderer runs the ffmpeg program as a process of its own. Each binary's libraries are listed
# with ldd, and the check is shown to see one in ffmpeg itself, which links them.
# Usage: check_no_gpl_libraries.sh BINARY|FOLDER... (a folder: every program, .so and .clap in it)
set -euo pipefail
gpl='lib(av(codec|format|util|filter|device)|postproc|swresample|swscale|x264|x265|xvidcore|fdk-aac|rubberband|vidstab|readline|gpl)[-.0-9]*\.so'

if ffmpeg=$(command -v ffmpeg); then
    ldd "$ffmpeg" | grep -qE "$gpl" || { echo "FAIL: no GPL library found in $ffmpeg, which links them: the check sees nothing"; exit 1; }
fi

binaries=()

for given in "$@"; do
    if [ -d "$given" ]; then
        while IFS= read -r -d '' f; do binaries+=("$f"); done \
            < <(find "$given" -type f \( -name '*.so' -o -name '*.clap' -o -perm -u+x \) ! -name '*.json' -print0)
    else
        binaries+=("$given")
    fi
done

[ ${#binaries[@]} -gt 1 ] || { echo "FAIL: no shipped binaries found in $*"; exit 1; }
status=0

for binary in "${binaries[@]}"; do
    file -b "$binary" | grep -q '^ELF' || continue
    libraries=$(ldd "$binary") || { echo "FAIL: ldd cannot read $binary"; exit 1; }

    if found=$(grep -oE "$gpl" <<<"$libraries"); then
        echo "FAIL: $binary links GPL libraries: $(tr '\n' ' ' <<<"$found")"
        status=1
    else
        echo "$(basename "$binary"): $(grep -c '=>' <<<"$libraries") libraries, none of them GPL"
    fi
done

exit $status
