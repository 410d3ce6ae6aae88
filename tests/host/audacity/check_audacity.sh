#!/usr/bin/env bash
# Drives Debian 12's Audacity 3.2.4 headless (Xvfb, mod-script-pipe) to check an LV2 plug-in:
#  1. Audacity's own start-up scan lists the plug-in as a valid, enabled effect;
#  2. applied through a saved user preset (PRESET_ON: Amount 100, Sensitivity 80, the other
#     ports at their defaults) the export differs from the export with PRESET_OFF (Amount 0);
#  3. the PRESET_ON export equals the renderer's output with the same settings once shifted by
#     the measured offset, which must be EXPECTED_OFFSET_48K samples. Audacity's LV2 option
#     "latency compensation" (on unless LATENCY_COMPENSATION=off) removes the latency that the
#     plug-in reports, but 3.2.4 reads only what the plug-in writes to its latency port within
#     connect_port() (it then connects that port to a dummy): a plug-in that does lines up (0),
#     one that writes it in run() alone comes late by its delay (240 for Dabrelle), as all do
#     with the option off.
# Usage: check_audacity.sh LV2_BUNDLE_DIR LV2_URI RENDERER_BINARY INPUT_WAV WORK_DIR EXPECTED_OFFSET_48K
# Optional environment: PRESET_ON, PRESET_OFF ("Port=value,Port=value", names as lv2info shows
# them), RENDER_ARGS (the renderer's options matching PRESET_ON), TOLERANCE (1e-5),
# LATENCY_COMPENSATION (on).
set -euo pipefail
[ $# -eq 6 ] || { echo "usage: $0 LV2_BUNDLE_DIR LV2_URI RENDERER_BINARY INPUT_WAV WORK_DIR EXPECTED_OFFSET_48K"; exit 2; }
bundle="$1"
uri="$2"
renderer="$3"
input="$4"
work="$5"
expected="$6"
here="$(cd "$(dirname "$0")" && pwd)"
preset_on="${PRESET_ON:-Amount=100,Sensitivity=80}"
preset_off="${PRESET_OFF:-Amount=0}"
render_args="${RENDER_ARGS:---cold-start --bits 32f --amount 100 --sens 80}"
tolerance="${TOLERANCE:-1e-5}"
compensation="${LATENCY_COMPENSATION:-on}"

fail() { echo "FAIL: $*"; exit 1; }
helper() { python3 "$here/audacity_pipe.py" "$@"; }
for tool in audacity xvfb-run sox soxi lv2info lv2ls python3 setsid; do
    command -v "$tool" > /dev/null \
        || fail "$tool is not installed (Debian packages: audacity xvfb sox lilv-utils python3 util-linux)"
done
[ -f "$bundle/manifest.ttl" ] || fail "$bundle has no manifest.ttl"
[ -x "$renderer" ] || fail "renderer $renderer is not an executable"
[ -f "$input" ] || fail "no input file $input"
[[ "$expected" =~ ^[0-9]+$ ]] || fail "EXPECTED_OFFSET_48K must be a number of samples, not $expected"
start=$(date +%s)
rm -rf "$work"
mkdir -p "$work/lv2" "$work/out"
work="$(cd "$work" && pwd)"

# A copy of the bundle first on LV2_PATH; Audacity appends ~/.lv2 and /usr/{local/,}lib{64,}/lv2
# itself, where a bundle of the same plug-in would be ignored as a duplicate.
cp -rL "$bundle" "$work/lv2/"
export LV2_PATH="$work/lv2"
LV2_PATH="$LV2_PATH:/usr/local/lib64/lv2:/usr/lib64/lv2:/usr/local/lib/lv2:/usr/lib/lv2" \
    lv2info "$uri" > "$work/lv2info.txt" 2> /dev/null || fail "lv2info does not find $uri in $bundle"
grep -q "Bundle: *file://$work/lv2/" "$work/lv2info.txt" \
    || fail "Audacity would load $uri from another bundle: $(grep Bundle: "$work/lv2info.txt")"

# Stereo 48 kHz 32-bit float input (a mono file becomes left = file, right = file reversed).
if [ "$(soxi -V1 -c "$input")" != 1 ]; then
    sox -V1 "$input" -c 2 -r 48000 -e floating-point -b 32 "$work/input.wav"
else
    sox -V1 "$input" -r 48000 "$work/mono.wav"
    sox -V1 "$work/mono.wav" "$work/reversed.wav" reverse
    sox -V1 -M "$work/mono.wav" "$work/reversed.wav" -e floating-point -b 32 "$work/input.wav"
fi
# shellcheck disable=SC2086
"$renderer" process "$work/input.wav" -o "$work/out/renderer.wav" $render_args > "$work/renderer.log" 2>&1 \
    || { cat "$work/renderer.log"; fail "the renderer failed"; }

# A fresh HOME with preferences that enable mod-script-pipe, skip the splash screen, keep
# temporary projects inside it (a killed session's leftovers in the shared default
# /var/tmp/audacity-$USER bring a recovery dialog at the next start) and export WAV as 32-bit
# float; the presets; a registry that already knows every other plug-in, so that the start-up
# scan (35 to 90 s for all of them) looks at ours alone.
home="$work/home"
conf="$home/.config/audacity"
mkdir -p "$conf" "$home/tmp"
pipe_module=/usr/lib/audacity/modules/mod-script-pipe.so
[ -f "$pipe_module" ] || fail "$pipe_module is missing (package audacity)"
cat > "$conf/audacity.cfg" <<EOF
[GUI]
ShowSplashScreen=0
[Version]
Major=3
Minor=2
Micro=4
[Directories]
TempDir=$home/tmp
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$pipe_module
[ModuleDateTime]
mod-script-pipe=$(date -r "$pipe_module" +%Y-%m-%dT%H:%M:%S)
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
EOF
HOME="$home" helper seed-registry "$conf/pluginregistry.cfg" "$uri"
helper presets "$conf/pluginsettings.cfg" "$uri" "$compensation" "On:$preset_on" "Off:$preset_off"
effect=$(helper command "$uri") || fail "$effect"

# Audacity in its own process group, stopped at exit with all it started (Xvfb, scan checkers).
helper pipe-free
cd "$home"    # never a folder holding "lv2": Audacity 3.2.4 also loads the relative path lv2
# shellcheck disable=SC2016
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    setsid xvfb-run -a -s "-screen 0 1280x1024x24" \
    sh -c 'echo "$DISPLAY $XAUTHORITY" > "$HOME/display"; exec audacity' > "$work/audacity.log" 2>&1 &
pid=$!    # setsid did not fork (a script's background job leads no group): $pid is the group
running() { # PID_OR_-GROUP: a process that is not a zombie
    # shellcheck disable=SC2009
    ps -o stat= "$@" 2> /dev/null | grep -qv Z
}
stop_audacity() {
    # Audacity (and its scan checkers) first: xvfb-run then stops Xvfb and removes its files
    # itself. Then whatever is left of the group.
    running -g "$pid" || return 0
    # shellcheck disable=SC2046
    kill -TERM $(ps -o pid=,comm= -g "$pid" | awk '$2 == "audacity" { print $1 }') 2> /dev/null || true
    for _ in $(seq 20); do running -p "$pid" || break; sleep 0.25; done
    kill -TERM -- "-$pid" 2> /dev/null || true
    for _ in $(seq 20); do running -g "$pid" || break; sleep 0.25; done
    kill -KILL -- "-$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    rm -f "/tmp/audacity_script_pipe.to.$(id -u)" "/tmp/audacity_script_pipe.from.$(id -u)"
}
trap stop_audacity EXIT

export_with() { # PRESET FILE
    echo "RemoveTracks:"
    echo "Import2: Filename=$work/input.wav"
    echo "SelectAll:"
    echo "$effect: Use_Preset=\"User Preset:$1\""
    echo "Export2: Filename=$2 NumChannels=2"
}
mapfile -t commands < <(export_with On "$work/out/on.wav"; export_with Off "$work/out/off.wav")
session=ok
helper send "$pid" 180 60 "${commands[@]}" > "$work/session.log" 2>&1 || session=failed
if command -v import > /dev/null && [ -s "$home/display" ]; then    # imagemagick: the screen
    read -r display xauthority < "$home/display"
    XAUTHORITY="$xauthority" timeout 20 import -display "$display" -window root "$work/screen.png" || true
fi
stop_audacity
cat "$work/session.log"
echo "Audacity session: $session, $(( $(date +%s) - start )) s from the start"

# 1. Audacity's scan
helper registry "$conf/pluginregistry.cfg" "$uri" > "$work/registry.txt" || {
    cat "$work/registry.txt"
    fail "Audacity's scan does not list $uri as a valid, enabled effect (valid=0: Audacity shows \"Incompatible plugin(s) found\"; see $conf/pluginregistry.cfg, $work/screen.png)"
}
cat "$work/registry.txt"
echo "ok Audacity's scan lists $uri as a valid, enabled effect ($effect)"
[ "$session" = ok ] || fail "the scripted Audacity session failed (see $work/session.log, $work/audacity.log, $work/screen.png)"

# 2. The preset reaches the plug-in
for f in on off; do
    shape=$(helper info "$work/out/$f.wav") || fail "no readable export $f.wav"
    [ "${shape% *}" = "2 48000" ] || fail "$f.wav has channels, rate, frames $shape, not 2 channels at 48000 Hz"
done
soxi -V1 -e "$work/out/on.wav" | grep -q "Floating Point" || fail "Audacity did not export 32-bit float"
# Alike within -60 dBFS (1e-3) is no change.
difference=$(python3 "$here/../ardour/compare_audio.py" "$work/out/on.wav" "$work/out/off.wav" -60) \
    && fail "the exports with presets $preset_on and $preset_off are alike ($difference)"
[ -n "$difference" ] || fail "the exports with presets $preset_on and $preset_off could not be compared"
echo "ok the preset $preset_on changes Audacity's output ($difference from $preset_off)"

# 3. Audacity's output is the renderer's, at the expected offset
max_shift=$(( expected > 2400 ? 2 * expected : 4800 ))
result=$(helper compare "$work/out/on.wav" "$work/out/renderer.wav" "$max_shift") || fail "$result"
read -r _ offset _ maxdiff _ overlap <<< "$result"
echo "measured offset $offset samples (latency compensation $compensation), largest difference $maxdiff over $overlap frames"
[ "$offset" = "$expected" ] \
    || fail "Audacity's output is $offset samples late, not $expected (latency compensation $compensation; 3.2.4 compensates what connect_port() writes to the latency port)"
echo "ok Audacity's output is $expected samples late with latency compensation $compensation"
python3 -c "import sys; sys.exit(not float('$maxdiff') < float('$tolerance'))" \
    || fail "Audacity's output differs from the renderer's by up to $maxdiff (tolerance $tolerance)"
echo "ok Audacity's output equals the renderer's within $maxdiff (tolerance $tolerance)"
echo "Audacity host OK in $(( $(date +%s) - start )) s"
