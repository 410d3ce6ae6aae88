#!/usr/bin/env bash
# The shipped renderer carries no plug-in hosting: none of JUCE's VST3 or LV2 hosting code
# is linked into it (only the tests and the speed table host plug-ins). A program that does
# host has those classes' symbols; the check is shown to see them in one that does.
# Usage: check_no_hosting.sh DABRELLE HOSTING_PROGRAM
set -euo pipefail
hosting_symbols() {
    local symbols
    symbols=$(nm -C "$1") || { echo "FAIL: nm cannot read $1" >&2; exit 1; }
    grep -cE 'juce::(VST3|LV2)PluginFormat::' <<<"$symbols" || true
}

seen=$(hosting_symbols "$2")
[ "$seen" -gt 0 ] || { echo "FAIL: no hosting symbols found in $2, which hosts: the check sees nothing"; exit 1; }
found=$(hosting_symbols "$1")
[ "$found" -eq 0 ] || { echo "FAIL: $1 links plug-in hosting ($found symbols of JUCE's VST3 and LV2 hosting)"; exit 1; }
echo "no plug-in hosting in $(basename "$1") ($seen hosting symbols in $(basename "$2"))"
