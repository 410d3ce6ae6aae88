#!/usr/bin/env bash
# A session saved by Ardour 7 with the OLD LV2 (JUCE 7's wrapper: the parameters were patch
# properties, the whole state in the state extension's ...:StateString) set to Amount 33 %,
# Sensitivity 80 %, Frequency 200 Hz, the rest at defaults (data/old-lv2-session, made by
# data/make_old_lv2_session.lua) opens with the LV2 bundle given and keeps those settings:
# Ardour's headless export of a clip through it must equal the renderer's output for the clip
# at those settings (cold start, as in a host), aligned to the sample, and must differ from the
# renderer's output at the default settings. Run with the old bundle, it checks the fixture.
# Usage: check_ardour_old_session.sh LV2_BUNDLE LV2_URI DABRELLE DEMO_WAV WORK_DIR
set -euo pipefail
lv2="$1"
uri="$2"
dabrelle="$3"
demo="$4"
work="$5"
here="$(cd "$(dirname "$0")" && pwd)"
fixture="$here/data/old-lv2-session"

fail() { echo "FAIL: $*"; exit 1; }
command -v ardour7-export > /dev/null || fail "ardour7-export is not installed (package ardour)"
[ -f "$fixture/voice.ardour" ] || fail "no fixture at $fixture"
grep -q "unique-id=\"$uri\"" "$fixture/voice.ardour" || fail "the fixture holds no LV2 of URI $uri"

# A home of Ardour's own and a folder holding only the bundle given: Ardour finds no other
# Dabrelle LV2 (nor the user's settings and plug-in cache).
rm -rf "$work"
home="$work/home"
mkdir -p "$home" "$work/lv2"
cp -r "$lv2" "$work/lv2/"

# The fixture holds no audio, and git keeps no empty folder: the clip's folder is made here,
# interchange/<the session folder's name>/audiofiles as Ardour makes it (add_clip.py wants one).
session="$work/$(basename "$fixture")"
cp -r "$fixture" "$session"
mkdir -p "$session/interchange/$(basename "$session")/audiofiles" "$session/interchange/$(basename "$session")/midifiles"

# A clip with placed pops (the demo's), stereo, four seconds; the renderer's output for it at
# the session's settings and at the defaults.
sox -D "$demo" -b 24 "$work/clip.wav" remix 1 1v0.5 trim 0 4
timeout 120 "$dabrelle" process "$work/clip.wav" -o "$work/rendered.wav" --bits 32f --cold-start \
    --amount 33 --sens 80 --freq 200 > "$work/render.log" 2>&1 \
    || { cat "$work/render.log"; fail "the renderer did not render the clip at the session's settings"; }
timeout 120 "$dabrelle" process "$work/clip.wav" -o "$work/rendered-defaults.wav" --bits 32f --cold-start \
    > "$work/render-defaults.log" 2>&1 \
    || { cat "$work/render-defaults.log"; fail "the renderer did not render the clip at the defaults"; }

python3 "$here/add_clip.py" "$session" voice "$work/clip.wav" > /dev/null

# ardour7-export aborts now and then with a double free after it has written the file and said
# "* Done." (see check_ardour_export.sh), so its exit code says nothing: the export is judged by
# its file, which must hold the whole clip. It also hangs now and then right after "* Writing",
# before a sample is written, its main thread in Session::start_audio_export waiting for the
# butler, which waits in Session::butler_transport_work (4 runs in 30 of a session without any
# plug-in, 2 in about 40 with the plug-in; a whole export takes about 3 s): a run is given 60 s,
# and one that left no whole file is tried again, four times at most.
frames=$(soxi -s "$work/clip.wav")
out="$work/export.wav"
for attempt in 1 2 3 4; do
    rm -f "$out"
    code=0
    HOME="$home" LV2_PATH="$work/lv2" timeout 45 ardour7-export -b float -o "$out" "$session" voice > "$out.$attempt.log" 2>&1 || code=$?
    [ "$(soxi -V1 -s "$out" 2> /dev/null || echo 0)" = "$frames" ] && break
    echo "export attempt $attempt left no whole file (exit code $code; 124: timed out)"
    [ "$attempt" = 4 ] && { cat "$out.$attempt.log"; fail "ardour7-export wrote no whole file"; }
done

# The export must be the renderer's output at the session's settings...
result=$(timeout 120 python3 "$here/compare_audio.py" "$out" "$work/rendered.wav" -119) \
    || fail "the old session's export differs from the renderer's output at Amount 33, Sensitivity 80, Frequency 200 ($result)"
echo "ok the old session's export equals the renderer's output at Amount 33, Sensitivity 80, Frequency 200: $result"

# ... and not the one at the defaults (the settings held), nor the dry clip (the plug-in ran).
if result=$(timeout 120 python3 "$here/compare_audio.py" "$out" "$work/rendered-defaults.wav" -60); then
    fail "the old session's export is the renderer's output at the default settings: the saved settings were lost ($result)"
fi
echo "ok the export differs from the renderer's output at the defaults: $result"
if result=$(timeout 120 python3 "$here/compare_audio.py" "$out" "$work/clip.wav" -60); then
    fail "the old session's export is the dry clip: the plug-in did not process ($result)"
fi
echo "ok the export differs from the dry clip: $result"

echo "Ardour old LV2 session OK"
