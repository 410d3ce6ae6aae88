#!/usr/bin/env bash
# The manual page renders with man, carries the renderer's version, and describes every
# option that `dabrelle --help` lists, a number with the range it gives. Usage: check_manual.sh MANPAGE DABRELLE
set -euo pipefail
page="$1"
dabrelle="$2"

text=$(MANWIDTH=100 man -l "$page" 2>&1)
grep -q "^NAME" <<<"$text" || { echo "FAIL: man -l does not render $page"; exit 1; }
grep -q "dabrelle - remove plosive pops" <<<"$text" || { echo "FAIL: no NAME line"; exit 1; }

version=$("$dabrelle" --version | awk '{ print $2 }')
grep -q "Dabrelle $version" <<<"$text" || { echo "FAIL: the page is not for version $version"; exit 1; }

options=$("$dabrelle" --help | grep -oE '^  (-[a-z-]+|--[a-z-]+)' | tr -d ' ' | sort -u)
[ -n "$options" ] || { echo "FAIL: --help lists no options"; exit 1; }
for o in $options; do
    grep -qE -- "(^| )$o([ ,]|$)" <<<"$text" || { echo "FAIL: $o is not in the manual page"; exit 1; }
done
# The settings' ranges come from the plug-in's parameters: the page must give the same.
ranges=$("$dabrelle" --help | { grep -oE '^  --[a-z-]+ -?[0-9]+\.\.-?[0-9]+' || true; } | sed 's/^ *//')
[ -n "$ranges" ] || { echo "FAIL: --help gives no option with a range"; exit 1; }
while read -r flag range; do
    grep -qE -- "^ +$flag $range\$" <<<"$text" || { echo "FAIL: the manual page does not give $flag $range"; exit 1; }
done <<<"$ranges"
echo "manual page OK: version $version, $(wc -w <<<"$options") options described"
