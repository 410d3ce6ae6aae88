#!/usr/bin/env bash
# Checks the built LV2 bundle as LV2 hosts' scanners see it: lv2_validate finds no error in its
# description, and lv2info finds the plug-in by its absolute URI with its name, maker, latency
# port, the host's enable port and the six parameters as control ports with their ranges, and
# files it under the class hosts sort it by (lilv takes the classes' labels from the system's
# LV2 folder: the bundle is read beside everything else there, as a host reads it).
# Usage: check_lv2.sh BUNDLE URI
set -euo pipefail
bundle="$1"
uri="$2"

fail() { echo "FAIL: $*"; exit 1; }

grep -q "^<$uri>" "$bundle/manifest.ttl" || fail "manifest.ttl does not name <$uri>"

command -v lv2_validate > /dev/null || fail "lv2_validate is not installed (package lv2-dev)"
report=$(lv2_validate "$bundle"/*.ttl 2>&1 | grep -v '^Skipping' || true)
grep -q "^Found 0 errors" <<<"$report" || { echo "$report"; fail "lv2_validate finds errors in the bundle's description"; }

# The system's bundles, but an installed Dabrelle, beside the one checked.
world=$(mktemp -d)
trap 'rm -rf "$world"' EXIT
ln -s "$(cd "$bundle" && pwd)" "$world/$(basename "$bundle")"
for other in /usr/lib/lv2/*.lv2; do
    [ -e "$other" ] && ! grep -qs "^<$uri>" "$other/manifest.ttl" && ln -s "$other" "$world/"
done
info=$(LV2_PATH="$world" lv2info "$uri")
grep -q "Name: *VX Dabrelle" <<<"$info" || fail "lv2info does not show the name"
class=$(awk '/^\tClass:/ { sub(/^\tClass: */, ""); print; exit }' <<<"$info")
[ "$class" = "Dynamics Plugin" ] || fail "lv2info files the plug-in under \"$class\", not \"Dynamics Plugin\""
grep -q "Has latency: *yes" <<<"$info" || fail "no latency port"
grep -q "Author Email: *mailto:" <<<"$info" || fail "maintainer email is not a mailto URI"
grep -q "Required Features" <<<"$info" && fail "the plug-in requires a feature: some hosts offer none"

# One control input per parameter: symbol, name, minimum, maximum, default, and the port
# properties a host uses to draw it.
port_of() { awk -v sym="$1" '/^\tPort [0-9]+:/ { if (found) exit; block = "" } { block = block $0 "\n" }
                             $1 == "Symbol:" && $2 == sym { found = 1 } END { if (found) printf "%s", block }' <<<"$info"; }
while read -r symbol name min max default property; do
    port=$(port_of "$symbol")
    [ -n "$port" ] || fail "no port $symbol"
    grep -q "lv2core#ControlPort" <<<"$port" && grep -q "lv2core#InputPort" <<<"$port" || fail "$symbol is not a control input"
    grep -q "Name: *$name$" <<<"$port" || fail "$symbol is not named $name"
    grep -q "Minimum: *$min$" <<<"$port" || fail "$symbol minimum is not $min"
    grep -q "Maximum: *$max$" <<<"$port" || fail "$symbol maximum is not $max"
    grep -q "Default: *$default$" <<<"$port" || fail "$symbol default is not $default"
    [ "$property" = - ] || grep -q "$property" <<<"$port" || fail "$symbol lacks $property"
done <<'PORTS'
bypass Bypass 0.000000 1.000000 0.000000 lv2core#toggled
sens Sensitivity 0.000000 100.000000 50.000000 -
amount Amount 0.000000 100.000000 70.000000 -
freq Frequency 60.000000 300.000000 150.000000 port-props#logarithmic
listen Listen 0.000000 1.000000 0.000000 lv2core#toggled
out Output -24.000000 12.000000 0.000000 -
enabled Enabled 0.000000 1.000000 1.000000 lv2core#enabled
PORTS

# Units, as the description gives them (lv2info does not show them).
for unit in "sens units:pc" "amount units:pc" "freq units:hz" "out units:db"; do
    set -- $unit
    awk -v RS=']' -v sym="lv2:symbol \"$1\"" -v unit="units:unit $2" 'index($0, sym) && index($0, unit) { found = 1 } END { exit !found }' \
        "$bundle/dsp.ttl" || fail "$1 is not in $2"
done

echo "LV2 bundle OK: $uri"
