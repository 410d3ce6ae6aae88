#!/usr/bin/env bash
# The LV2 in two hosts nobody on this team wrote, which drive control ports only:
# - lv2apply (lilv-utils), which offers the plug-in no feature at all, renders a clip with
#   settings given by port symbol; its output must equal the renderer's for the same settings,
#   come as late as the latency port says (lv2apply does not compensate), and differ with other
#   settings;
# - jalv on JACK's dummy backend runs the plug-in with a control set by its symbol and changes
#   another from its console; its GTK host, under Xvfb, embeds the editor.
# Usage: check_lv2_hosts.sh BUNDLE URI DABRELLE DEMO_WAV WORK_DIR
set -euo pipefail
bundle="$(cd "$1" && pwd)"
uri="$2"
dabrelle="$3"
demo="$4"
work="$5"
here="$(cd "$(dirname "$0")" && pwd)"

fail() { echo "FAIL: $*"; exit 1; }
for tool in lv2apply jalv jalv.gtk3 jackd jack_wait sox xvfb-run xwininfo; do
    command -v "$tool" > /dev/null || fail "$tool is not installed"
done

rm -rf "$work"
mkdir -p "$work/lv2"
cp -r "$bundle" "$work/lv2/"
export LV2_PATH="$work/lv2"

# A stereo clip with placed pops, in 32-bit float so that the comparison is exact.
sox -D "$demo" -e floating-point -b 32 "$work/clip.wav" remix 1 1v0.5 trim 0 4
latency=$(lv2info "$uri" | awk '/Has latency/ { print "yes" }')
[ "$latency" = yes ] || fail "lv2info sees no latency port"

render() { # render NAME LV2APPLY_SETTINGS... -- RENDERER_SETTINGS...
    local name="$1" controls=() options=()
    shift
    while [ "$1" != -- ]; do controls+=(-c "$1" "$2"); shift 2; done
    shift
    options=("$@")
    timeout 60 lv2apply -i "$work/clip.wav" -o "$work/$name-lv2.wav" "${controls[@]}" "$uri" > "$work/$name.log" 2>&1 \
        || { cat "$work/$name.log"; fail "lv2apply could not run the plug-in ($name)"; }
    "$dabrelle" process "$work/clip.wav" -o "$work/$name-rendered.wav" --bits 32f --cold-start "${options[@]}" > /dev/null 2>&1 \
        || fail "the renderer did not render the clip ($name)"
}

render strong amount 100 sens 80 freq 200 -- --amount 100 --sens 80 --freq 200
render defaults --
# The look-ahead at 48 kHz: 5 ms.
result=$(python3 "$here/ardour/compare_audio.py" --late 240 "$work/strong-lv2.wav" "$work/strong-rendered.wav" -140) \
    || fail "lv2apply's output with settings is not the renderer's, 240 samples late ($result)"
echo "ok lv2apply with amount 100, sens 80, freq 200 equals the renderer's output 240 samples late: $result"
python3 "$here/ardour/compare_audio.py" --late 240 "$work/defaults-lv2.wav" "$work/defaults-rendered.wav" -140 > /dev/null \
    || fail "lv2apply's output at the defaults is not the renderer's"
! python3 "$here/ardour/compare_audio.py" "$work/strong-lv2.wav" "$work/defaults-lv2.wav" -60 > /dev/null \
    || fail "the settings given to lv2apply changed nothing"
echo "ok lv2apply at the defaults equals the renderer's output, and the settings change it"

# jalv: a JACK server of its own on the dummy backend, both stopped whatever happens.
export JACK_DEFAULT_SERVER="dabrelle-check-$$"
jackd -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jack=$!
trap 'kill "$jack" 2> /dev/null || true' EXIT
timeout 10 jack_wait -w > /dev/null || { cat "$work/jackd.log"; fail "JACK's dummy server did not start"; }
rc=0
{ sleep 1; echo controls; sleep 0.3; echo "set out -3.5"; sleep 0.3; echo controls; sleep 0.5; } |
    timeout 20 jalv -c amount=100 -c freq=200 "$uri" > "$work/jalv.log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || { cat "$work/jalv.log"; fail "jalv ended with $rc"; }
grep -q "^Sample rate: *48000" "$work/jalv.log" || { cat "$work/jalv.log"; fail "jalv did not run the plug-in"; }
grep -q "amount = 100.0" "$work/jalv.log" && grep -q "freq = 200.0" "$work/jalv.log" \
    || { cat "$work/jalv.log"; fail "jalv does not hold the controls set by symbol"; }
grep -q "out = -3.5" "$work/jalv.log" || { cat "$work/jalv.log"; fail "jalv's console did not set Output"; }
echo "ok jalv runs the plug-in with amount and freq set by symbol, and sets out from its console"

# jalv's GTK host under Xvfb embeds the editor: a window of the editor's size (676 x 534 at
# 100 %) inside jalv's. The editor keeps its scale in the home folder: this one is new.
cat > "$work/editor.sh" <<'SHOW'
jalv.gtk3 -c amount=33 "$1" > "$2/jalv-gtk.log" 2>&1 &
gtk=$!
for _ in $(seq 100); do
    xwininfo -root -tree 2> /dev/null | grep -q " 676x534+" && break
    sleep 0.1
done
xwininfo -root -tree > "$2/windows.txt" 2>&1
kill "$gtk" 2> /dev/null || true
wait "$gtk" 2> /dev/null || true
SHOW
mkdir -p "$work/home"
HOME="$work/home" timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/editor.sh" "$uri" "$work" || true
grep -q '"VX Dabrelle": ("jalv.gtk3"' "$work/windows.txt" || { cat "$work/jalv-gtk.log"; fail "jalv.gtk3 opened no window for the plug-in"; }
grep -q " 676x534+" "$work/windows.txt" || { cat "$work/windows.txt" "$work/jalv-gtk.log"; fail "jalv.gtk3 shows no editor of 676 x 534"; }
echo "ok jalv.gtk3 embeds the editor at its size"

echo "LV2 hosts OK"
