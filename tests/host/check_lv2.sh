#!/usr/bin/env bash
# Checks the built LV2 bundle as an LV2 host's scanner sees it: lv2info must find the
# plug-in by its absolute URI and read its name, latency port and six parameters.
set -euo pipefail
bundle="$1"
uri="$2"

fail() { echo "FAIL: $*"; exit 1; }

grep -q "^<$uri>" "$bundle/manifest.ttl" || fail "manifest.ttl does not name <$uri>"

info=$(LV2_PATH="$(dirname "$bundle")" lv2info "$uri")
grep -q "Name: *VX Dabrelle" <<<"$info" || fail "lv2info does not show the name"
grep -q "Has latency: *yes" <<<"$info" || fail "no latency port"
grep -q "Author Email: *mailto:" <<<"$info" || fail "maintainer email is not a mailto URI"

for id in bypass sens amount freq listen out; do
    grep -q "^plug:$id$" "$bundle/dsp.ttl" || fail "parameter $id missing from dsp.ttl"
done

echo "LV2 bundle OK: $uri"
