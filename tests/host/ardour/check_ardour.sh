#!/usr/bin/env bash
# Loads the built VST3 and LV2 in Ardour's headless Lua host (ardour7-lua, Dummy backend):
# both must be listed and instantiated under the plug-in's name and report 240 samples of
# latency at 48 kHz; an Amount set through the host (the VST3's parameter, the LV2's control
# port) must read back in the host and reach the plug-in's own state, which Ardour saves.
# Usage: check_ardour.sh VST3_BUNDLE LV2_BUNDLE LV2_URI WORK_DIR
set -euo pipefail
vst3="$1"
lv2="$2"
uri="$3"
work="$4"
here="$(cd "$(dirname "$0")" && pwd)"

fail() { echo "FAIL: $*"; exit 1; }
command -v ardour7-lua > /dev/null || fail "ardour7-lua is not installed (package ardour)"

. "$here/ardour_home.sh"
rm -rf "$work"
ardour_home "$vst3" "$lv2" "$work/home"
uid="$vst3_uid"

out="$work/ardour.log"
HOME="$home" LV2_PATH="$home/.lv2" SESSION_DIR="$work/session" VST3_UID="$uid" LV2_URI="$uri" \
    PLUGIN_NAME="VX Dabrelle" timeout 300 ardour7-lua "$here/load_plugins.lua" > "$out" 2>&1 \
    || { cat "$out"; fail "ardour7-lua exited with an error"; }

grep -E "^(ok|FAIL) " "$out" || true
grep -q "^done$" "$out" || { cat "$out"; fail "the host script did not finish"; }
if grep -q "^FAIL " "$out"; then fail "a check in the host failed"; fi
[ "$(grep -c '^ok ' "$out")" -ge 16 ] || { cat "$out"; fail "checks are missing from the host's output"; }

# The VST3's state in the saved session: JUCE's chunk holds the processor's XML.
session_file="$work/session/dabrelle.ardour"
chunk=$(awk '/type="vst3"/ { inside = 1 } inside && /<chunk>/ { sub(/.*<chunk>/, ""); sub(/<\/chunk>.*/, ""); print; exit }' "$session_file")
[ -n "$chunk" ] || fail "the session holds no VST3 state"
state=$(base64 -d <<<"$chunk" | tr -d '\0' | grep -ao '<VXPlosive>.*</VXPlosive>' || true)
grep -q '<PARAM id="amount" value="33.0"/>' <<<"$state" || fail "the plug-in's saved state does not hold Amount 33 % (${state:-no XML})"
echo "ok VST3 state saved by the host holds Amount 33 %"

# The LV2's state, saved through the state extension in the session's plugins folder: the
# processor's block (in JUCE's base 64) holds the Amount the host set through its port.
state_file=$(grep -l "dabrelle:StateString" "$work"/session/plugins/*/state*/state.ttl | head -n 1 || true)
[ -n "$state_file" ] || fail "the session holds no LV2 state"
lv2_text=$(grep -o 'StateString> "[^"]*"' "$state_file" | cut -d '"' -f 2)
lv2_state=$(python3 "$here/juce_base64.py" "$lv2_text" | tr -d '\0' | grep -ao '<VXPlosive>.*</VXPlosive>' || true)
grep -q '<PARAM id="amount" value="33.0"/>' <<<"$lv2_state" || fail "the LV2's saved state does not hold Amount 33 % (${lv2_state:-no XML})"
echo "ok LV2 state saved by the host holds Amount 33 %"

echo "Ardour host OK"
