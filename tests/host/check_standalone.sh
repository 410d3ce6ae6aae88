#!/usr/bin/env bash
# Starts the Standalone application in a real X window under Xvfb, checks that the window
# shows the editor at its natural size, takes a screenshot, and quits through the window's
# close button. Usage: check_standalone.sh APP OUT_DIR
set -euo pipefail
app="$1"
out="$2"
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Keep the user's own settings and window-size file out of it.
export HOME="$out/home"
rm -rf "$HOME"
mkdir -p "$HOME"

# Without a display it says so and exits with 1 (JUCE's own start crashes there); --help
# answers anywhere.
rc=0
env -u DISPLAY "$app" > "$out/nodisplay.log" 2>&1 || rc=$?
[ "$rc" -eq 1 ] && grep -q "cannot open a display" "$out/nodisplay.log" ||
    { echo "FAIL: without a display: exit $rc: $(head -c 300 "$out/nodisplay.log")"; exit 1; }
env -u DISPLAY "$app" --help | grep -q "^usage: dabrelle-standalone" || { echo "FAIL: --help gives no usage"; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -s "$app" "$out" <<'SCRIPT'
set -u
app="$1"; out="$2"
fail() { echo "FAIL: $*"; kill "$pid" 2>/dev/null; exit 1; }

"$app" > "$out/standalone.log" 2>&1 &
pid=$!

wid=""
for _ in $(seq 1 60); do
    sleep 0.25
    wid=$(xdotool search --name "^VX Dabrelle$" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
done
[ -n "$wid" ] || fail "no window named VX Dabrelle appeared"
sleep 1.5

eval "$(xdotool getwindowgeometry --shell "$wid")"
import -window root "$out/standalone.png"

# JUCE's standalone window adds a 1-pixel border, a 26-pixel title bar and the 30-pixel
# notice that the audio input is muted around the editor of 676 by 534.
[ "$WIDTH" -eq $((676 + 2)) ] || fail "window is $WIDTH wide"
[ "$HEIGHT" -eq $((534 + 2 + 26 + 30)) ] || fail "window is $HEIGHT high"

# The editor reaches the bottom of the window: its background colour is there.
pixel=$(convert "$out/standalone.png" -format "%[hex:p{$((X + 10)),$((Y + HEIGHT - 4))}]" info:)
case "$pixel" in 10131C*) ;; *) fail "editor background not found at the bottom (saw $pixel)";; esac

xdotool mousemove $((X + WIDTH - 15)) $((Y + 12)) click 1
for _ in $(seq 1 40); do
    sleep 0.25
    kill -0 "$pid" 2>/dev/null || break
done
kill -0 "$pid" 2>/dev/null && fail "the application did not quit when its window was closed"
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "the application exited with $code"
echo "Standalone OK: ${WIDTH}x${HEIGHT} window, quit cleanly; screenshot in $out/standalone.png"
SCRIPT
