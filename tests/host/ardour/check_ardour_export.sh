#!/usr/bin/env bash
# Ardour renders a session headless with the plug-in on a voice track, in each format, and the
# export must equal the renderer's output for the same clip and settings (the plug-in starts
# cold in a host, so the renderer runs with --cold-start), aligned to the sample: that shows
# that the host compensates the latency the plug-in reports. The same session exported with
# the plug-in bypassed by Ardour must equal the dry clip, aligned to the sample.
# Usage: check_ardour_export.sh VST3_BUNDLE LV2_BUNDLE LV2_URI DABRELLE DEMO_WAV WORK_DIR
set -euo pipefail
vst3="$1"
lv2="$2"
uri="$3"
dabrelle="$4"
demo="$5"
work="$6"
here="$(cd "$(dirname "$0")" && pwd)"

fail() { echo "FAIL: $*"; exit 1; }
command -v ardour7-export > /dev/null || fail "ardour7-export is not installed (package ardour)"

. "$here/ardour_home.sh"
rm -rf "$work"
ardour_home "$vst3" "$lv2" "$work/home"

# A clip with placed pops (the demo's), stereo, four seconds; the renderer's output for it.
sox -D "$demo" -b 24 "$work/clip.wav" remix 1 1v0.5 trim 0 4
"$dabrelle" process "$work/clip.wav" -o "$work/rendered.wav" --bits 32f --cold-start > "$work/render.log" 2>&1 \
    || { cat "$work/render.log"; fail "the renderer did not render the clip"; }

# export SESSION OUT: ardour7-export aborts now and then with a double free after it has
# written the file and said "* Done." (3 runs in 15 in the field, once on a session without
# the plug-in), so its exit code says nothing: the export is judged by its file, which must
# hold the whole clip. It also hangs now and then after "* Writing" (4 runs in 30, without the
# plug-in too), where a whole export takes 3 to 6 s: a run gets 45 s, and a run that left no
# whole file is tried again, four times at most.
frames=$(soxi -s "$work/clip.wav")
export_session() {
    for attempt in 1 2 3 4; do
        rm -f "$2"
        HOME="$home" LV2_PATH="$home/.lv2" timeout 45 ardour7-export -b float -o "$2" "$1" voice > "$2.log" 2>&1 || true
        [ "$(soxi -V1 -s "$2" 2> /dev/null || echo 0)" = "$frames" ] && return 0
        echo "export of $(basename "$1") attempt $attempt left no whole file"
    done
    cat "$2.log"
    fail "ardour7-export wrote no whole file for $(basename "$1")"
}

for format in VST3 LV2; do
    id="$vst3_uid"
    [ "$format" = LV2 ] && id="$uri"

    for mode in plugin bypassed; do
        session="$work/$format-$mode"
        bypass=0
        [ "$mode" = bypassed ] && bypass=1
        made=$(HOME="$home" LV2_PATH="$home/.lv2" SESSION_DIR="$session" PLUGIN_TYPE="$format" PLUGIN_ID="$id" BYPASS="$bypass" \
               timeout 300 ardour7-lua "$here/voice_session.lua" 2>&1) || { echo "$made"; fail "$format: the session was not made"; }
        grep -q "^latency 240$" <<< "$made" || { echo "$made"; fail "$format: Ardour does not see 240 samples of latency"; }
        python3 "$here/add_clip.py" "$session" voice "$work/clip.wav" > /dev/null

        export_session "$session" "$work/$format-$mode.wav"

        if [ "$mode" = plugin ]; then
            result=$(python3 "$here/compare_audio.py" "$work/$format-$mode.wav" "$work/rendered.wav" -119) \
                || fail "$format: Ardour's export differs from the renderer's output ($result)"
            echo "ok $format export equals the renderer's output: $result"
            # And the plug-in did work on it: the export is not the dry clip.
            ! python3 "$here/compare_audio.py" "$work/$format-$mode.wav" "$work/clip.wav" -60 > /dev/null \
                || fail "$format: the export is the dry clip: the plug-in did not process"
        else
            result=$(python3 "$here/compare_audio.py" "$work/$format-$mode.wav" "$work/clip.wav" -140) \
                || fail "$format bypassed by Ardour: the export differs from the dry clip ($result)"
            echo "ok $format bypassed by Ardour: the export equals the dry clip: $result"
        fi
    done
done

echo "Ardour exports OK"
