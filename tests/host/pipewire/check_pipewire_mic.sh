#!/usr/bin/env bash
# The shipped PipeWire filter-chain configs as a live microphone, in a PipeWire and WirePlumber
# of the test's own: their own runtime, configuration, state and home folders and their own
# session bus (dbus-run-session), no system bus, and WirePlumber's ALSA, Bluetooth, V4L2 and
# libcamera monitors off, so that nothing of the machine's is touched. For each config:
#  1. copied as it ships into PipeWire's conf.d folder (the built bundle found through
#     LV2_PATH), it gives the source "Microphone (VX Dabrelle)", which WirePlumber links to the
#     default microphone: here a virtual source that a clip is played into;
#  2. the virtual source and the filter's output are recorded side by side in one stream, so
#     that their offset is exact: the first must be the clip sample for sample, the second the
#     renderer's output for the clip (`dabrelle process --bits 32f --cold-start`, the config's
#     controls as options) 240 frames later, bit for bit;
#  3. a control set live with `pw-cli set-param` (as the README says) before the clip is played
#     again: the output is then the renderer's at the new settings.
# The stereo config is also loaded with its controls edited, as a user edits them: its output
# must follow them. A mono microphone goes into the plug-in's left input with silence on the
# right; the renderer is given the same stereo file and its left channel is compared (its own
# mono output is measured too, and printed).
# Usage: check_pipewire_mic.sh BUNDLE DABRELLE DEMO_WAV CONFIG_DIR WORK_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "FAIL: $*"; exit 1; }

if [ "${1:-}" = --inside ]; then
    # In the private session: start the servers, run one config, stop everything started.
    shift
    config="$1" channels="$2" clip="$3" out="$4" live="$5" work="$6"
    pids=()
    # shellcheck disable=SC2317 # run by the trap
    stop() {
        for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2> /dev/null || true; done
        for pid in "${pids[@]}"; do
            for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2> /dev/null || true
            wait "$pid" 2> /dev/null || true
        done
    }
    trap stop EXIT
    # wait_for WHAT COMMAND...: up to 10 s for the command to succeed while PipeWire runs; the
    # end of PipeWire's log when it does not.
    wait_for() {
        local what="$1"
        shift
        for _ in $(seq 100); do
            "$@" > /dev/null 2>&1 && return 0
            kill -0 "${pids[0]}" 2> /dev/null || { tail -4 "$work/pipewire.log"; fail "$what: PipeWire stopped"; }
            sleep 0.1
        done
        tail -4 "$work/pipewire.log"
        fail "$what"
    }
    # shellcheck disable=SC2317 # run by wait_for
    has_port() { pw-link "$1" | grep -qx "$2"; }
    # linked FROM TO: the output port FROM feeds the input port TO.
    # shellcheck disable=SC2317 # run by wait_for
    linked() { pw-link -l | awk -v from="$1" -v to="$2" '!/^ / { port = $0 } port == to && $1 == "|<-" && $2 == from { found = 1 }
                                                         END { exit !found }'; }

    pipewire > "$work/pipewire.log" 2>&1 &
    pids+=($!)
    wait_for "PipeWire did not start" test -S "$XDG_RUNTIME_DIR/pipewire-0"
    wireplumber > "$work/wireplumber.log" 2>&1 &
    pids+=($!)
    if [ "$channels" = 1 ]; then positions=(MONO); else positions=(FL FR); fi
    for p in "${positions[@]}"; do
        wait_for "the filter's source has no port capture_$p" has_port -o "dabrelle_mic:capture_$p"
    done
    pw-cli ls Node > "$work/nodes.txt"
    grep -q 'node.description = "Microphone (VX Dabrelle)"' "$work/nodes.txt" || fail "no source named Microphone (VX Dabrelle)"

    # The microphone: a virtual source, which WirePlumber makes the default and links the filter to.
    position_list=$(IFS=,; echo "${positions[*]}")
    pw-cli create-node adapter "{ factory.name = support.null-audio-sink node.name = test_mic media.class = Audio/Source/Virtual
                                  audio.channels = $channels audio.position = [ $position_list ] object.linger = true }" > /dev/null
    for p in "${positions[@]}"; do
        wait_for "WirePlumber did not link the microphone's $p to the filter" linked "test_mic:capture_$p" "capture.dabrelle_mic:input_$p"
    done

    # take NAME: records the microphone and the filter's output side by side while the clip plays.
    take() {
        # The microphone's channels first, then the filter's.
        local name="$1" record_map=() i=0
        for ((c = 0; c < 2 * channels; c++)); do record_map+=("AUX$c"); done
        pw-record --target 0 -P '{ node.name = test_recorder }' --rate 48000 --format f32 --channels $((2 * channels)) \
            --channel-map "$(IFS=,; echo "${record_map[*]}")" "$work/$name.wav" > "$work/$name-record.log" 2>&1 &
        local recorder=$!
        pids+=("$recorder")
        for p in "${positions[@]}"; do
            wait_for "no recorder port" has_port -i "test_recorder:input_AUX$i"
            pw-link "test_mic:capture_$p" "test_recorder:input_AUX$i"
            pw-link "dabrelle_mic:capture_$p" "test_recorder:input_AUX$((i + channels))"
            i=$((i + 1))
        done
        sleep 0.5
        pw-cat --playback --target 0 -P '{ node.name = test_clip }' --rate 48000 --format f32 --channels "$channels" \
            --channel-map "$position_list" "$clip" > "$work/$name-play.log" 2>&1 &
        local player=$!
        pids+=("$player")
        for p in "${positions[@]}"; do
            wait_for "no player port" has_port -o "test_clip:output_$p"
            pw-link "test_clip:output_$p" "test_mic:input_$p"
        done
        for _ in $(seq 300); do kill -0 "$player" 2> /dev/null || break; sleep 0.1; done
        kill -0 "$player" 2> /dev/null && fail "pw-cat did not finish playing the clip in 30 s"
        wait "$player" || fail "pw-cat failed: $(cat "$work/$name-play.log")"
        sleep 0.5
        kill -INT "$recorder"
        for _ in $(seq 50); do kill -0 "$recorder" 2> /dev/null || break; sleep 0.1; done
        wait "$recorder" || true
        [ -s "$work/$name.wav" ] || fail "pw-record wrote nothing"
    }
    take "$out"
    if [ "$live" != - ]; then
        # A control set live, as the README shows, before the clip comes again.
        pw-cli set-param capture.dabrelle_mic Props "{ params = [ $live ] }" > "$work/set-param.log" 2>&1 \
            || fail "pw-cli set-param failed: $(cat "$work/set-param.log")"
        sleep 0.5
        take "$out-live"
    fi
    exit 0
fi

bundle="$(cd "$1" && pwd)"
dabrelle="$2"
demo="$3"
configs="$(cd "$4" && pwd)"
work="$5"
for tool in pipewire wireplumber pw-cli pw-link pw-cat pw-record dbus-run-session sox soxi python3; do
    command -v "$tool" > /dev/null || fail "$tool is not installed (Debian: pipewire pipewire-bin wireplumber dbus sox)"
done
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
mkdir -p "$work/lv2"
cp -r "$bundle" "$work/lv2/"

# The clips: 4 s of the demo in 32-bit float, mono and stereo, and the mono one with a silent
# right channel, as the plug-in gets it from the mono config.
sox -D "$demo" -e floating-point -b 32 "$work/mono.wav" trim 0 4
sox -D "$demo" -e floating-point -b 32 "$work/stereo.wav" remix 1 1v0.5 trim 0 4
sox -D "$work/mono.wav" "$work/mono-left.wav" remix 1 0
# pw-cat stops at the end of its file with up to two quanta still unplayed: it plays the clip
# with a second of silence after it.
for clip in mono stereo; do sox -D "$work/$clip.wav" "$work/$clip-played.wav" pad 0 1; done

# run NAME CONFIG CHANNELS CLIP LIVE_PARAMS: one config in a private PipeWire of its own.
run() {
    local name="$1" config="$2" channels="$3" clip="$4" live="$5" session="$work/$1"
    rm -rf "$session"
    mkdir -p "$session"/{run,config/pipewire/pipewire.conf.d,config/wireplumber/main.lua.d,config/wireplumber/bluetooth.lua.d,state,data,home}
    chmod 700 "$session/run"
    cp "$config" "$session/config/pipewire/pipewire.conf.d/"
    printf '%s\n' 'alsa_monitor.enabled = false' 'v4l2_monitor.enabled = false' 'libcamera_monitor.enabled = false' \
        > "$session/config/wireplumber/main.lua.d/51-test-no-devices.lua"
    echo 'bluez_monitor.enabled = false' > "$session/config/wireplumber/bluetooth.lua.d/51-test-no-devices.lua"
    local rc=0
    env -i PATH=/usr/bin:/bin HOME="$session/home" XDG_RUNTIME_DIR="$session/run" XDG_CONFIG_HOME="$session/config" \
        XDG_STATE_HOME="$session/state" XDG_DATA_HOME="$session/data" LV2_PATH="$work/lv2" \
        DBUS_SYSTEM_BUS_ADDRESS="unix:path=$session/run/no-system-bus" \
        timeout -k 5 120 dbus-run-session -- "$here/check_pipewire_mic.sh" --inside "$session/config/pipewire/pipewire.conf.d/$(basename "$config")" \
        "$channels" "$clip" "$name" "$live" "$session" > "$session/inside.log" 2>&1 || rc=$?
    grep -v -e "Failed to set fd limit" "$session/inside.log" || true
    [ "$rc" -eq 0 ] || fail "the $name run ended with $rc"
}

# check NAME CHANNELS REFERENCE_PAIRS REFERENCE RECORDING WHAT: the recording against the renderer.
check() {
    local name="$1" channels="$2" pairs="$3" reference="$4" recording="$5" what="$6" result
    result=$(python3 "$here/../compare_offset.py" "$recording" "$reference" --dry 1 "$work/$([ "$channels" = 1 ] && echo mono || echo stereo).wav" \
        --late 240 --channels "$pairs") || fail "$what: $result"
    echo "ok $what: $result"
}
render() { # render CLIP OUT OPTIONS...
    local clip="$1" out="$2"
    shift 2
    "$dabrelle" process "$clip" -o "$out" --bits 32f --cold-start "$@" > /dev/null 2>&1 || fail "the renderer did not render $clip"
}

# The mono config as it ships (the plug-in's defaults), then Amount 100, Sensitivity 80 and
# Frequency 200 Hz set live.
run mono "$configs/dabrelle-mic-mono.conf" 1 "$work/mono-played.wav" '"dabrelle:amount" 100 "dabrelle:sens" 80 "dabrelle:freq" 200'
render "$work/mono-left.wav" "$work/mono-shipped-rendered.wav" --sens 50 --amount 70 --freq 150 --out 0
render "$work/mono-left.wav" "$work/mono-live-rendered.wav" --amount 100 --sens 80 --freq 200 --out 0
render "$work/mono.wav" "$work/mono-own-rendered.wav" --sens 50 --amount 70 --freq 150 --out 0
check mono 1 2:1 "$work/mono-shipped-rendered.wav" "$work/mono/mono.wav" \
    "the mono config as shipped equals the renderer's left output for the clip with a silent right, 240 frames late"
check mono 1 2:1 "$work/mono-live-rendered.wav" "$work/mono/mono-live.wav" \
    "after pw-cli set-param amount 100, sens 80, freq 200 the mono source equals the renderer's at those settings"
! python3 "$here/../compare_offset.py" "$work/mono/mono-live.wav" "$work/mono-shipped-rendered.wav" --dry 1 "$work/mono.wav" \
    --late 240 --channels 2:1 --limit -60 > /dev/null || fail "the controls set live changed nothing"
echo "note: against the renderer's own mono output: $(python3 "$here/../compare_offset.py" "$work/mono/mono.wav" \
    "$work/mono-own-rendered.wav" --dry 1 "$work/mono.wav" --late 240 --channels 2:1 --limit 0 || true)"

# The stereo config as it ships, and again with its controls edited.
run stereo "$configs/dabrelle-mic-stereo.conf" 2 "$work/stereo-played.wav" -
render "$work/stereo.wav" "$work/stereo-shipped-rendered.wav" --sens 50 --amount 70 --freq 150 --out 0
check stereo 2 3:1,4:2 "$work/stereo-shipped-rendered.wav" "$work/stereo/stereo.wav" \
    "the stereo config as shipped equals the renderer's output, 240 frames late"
sed -e 's/^\( *sens *=\).*/\1 80/' -e 's/^\( *amount *=\).*/\1 100/' -e 's/^\( *freq *=\).*/\1 200/' -e 's/^\( *out *=\).*/\1 -3/' \
    "$configs/dabrelle-mic-stereo.conf" > "$work/dabrelle-mic-stereo.conf"
grep -q "amount *= 100" "$work/dabrelle-mic-stereo.conf" || fail "the stereo config has no amount line to edit"
run stereo-edited "$work/dabrelle-mic-stereo.conf" 2 "$work/stereo-played.wav" -
render "$work/stereo.wav" "$work/stereo-edited-rendered.wav" --sens 80 --amount 100 --freq 200 --out -3
check stereo-edited 2 3:1,4:2 "$work/stereo-edited-rendered.wav" "$work/stereo-edited/stereo-edited.wav" \
    "the stereo config with sens 80, amount 100, freq 200, out -3 equals the renderer's at those settings"

echo "PipeWire microphone OK"
