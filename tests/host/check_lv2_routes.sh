#!/usr/bin/env bash
# Runs the commands docs/HOSTS.md prints for ffmpeg, mpv, GStreamer, ecasound and lv2file as
# they are printed: each block of shell there that follows a line
#   <!-- route NAME input=stereo|mono offset=FRAMES [compare=A:B,...] [channels=N] [expect=input] -->
# runs in a folder of its own holding a 4 s clip of the demo in 32-bit float at 48 kHz (in.wav
# stereo, mono.wav mono) and must write out.wav. Its offset against the renderer's output for
# the same clip and settings (`dabrelle process --bits 32f --cold-start --amount 100 --sens 80`,
# the settings every command gives) is measured and must be FRAMES, with no difference at all
# after it; compare pairs out.wav's channels with the reference's (from 1), and expect=input
# compares with the input itself, for a command that must bypass; channels is out.wav's count. The two renders differ, so an
# output equal to the one at these settings shows that the settings took effect. Every host
# must have its block.
# Usage: check_lv2_routes.sh BUNDLE DABRELLE DEMO_WAV HOSTS_MD WORK_DIR
set -euo pipefail
bundle="$(cd "$1" && pwd)"
dabrelle="$2"
demo="$3"
doc="$4"
work="$5"
here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "FAIL: $*"; exit 1; }
for tool in ffmpeg mpv gst-launch-1.0 gst-inspect-1.0 ecasound lv2file sox soxi python3; do
    command -v "$tool" > /dev/null \
        || fail "$tool is not installed (Debian: ffmpeg mpv gstreamer1.0-tools gstreamer1.0-plugins-bad ecasound lv2file sox)"
done
rm -rf "$work"
mkdir -p "$work/lv2" "$work/home"
work="$(cd "$work" && pwd)"

# The bundle, and LV2's core description for the classes' names, alone on LV2_PATH; every
# host's caches and settings in a home of the test's own.
cp -r "$bundle" "$work/lv2/"
ln -s /usr/lib/lv2/core.lv2 "$work/lv2/core.lv2"
export LV2_PATH="$work/lv2" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export GST_REGISTRY="$work/gst-registry.bin"
unset DISPLAY WAYLAND_DISPLAY

sox -D "$demo" -e floating-point -b 32 "$work/in.wav" remix 1 1v0.5 trim 0 4
sox -D "$demo" -e floating-point -b 32 "$work/mono.wav" trim 0 4
for clip in in mono; do
    "$dabrelle" process "$work/$clip.wav" -o "$work/$clip-rendered.wav" --bits 32f --cold-start --amount 100 --sens 80 > /dev/null 2>&1 \
        || fail "the renderer did not render $clip.wav"
done
"$dabrelle" process "$work/in.wav" -o "$work/in-defaults.wav" --bits 32f --cold-start > /dev/null 2>&1 || fail "the renderer did not render in.wav"
! python3 "$here/compare_offset.py" "$work/in-rendered.wav" "$work/in-defaults.wav" --late 0 --limit -60 > /dev/null \
    || fail "amount 100 and sens 80 render as the defaults do: the clip cannot tell whether settings apply"

# The blocks, one file each, and their routes' names and expectations.
python3 - "$doc" "$work" <<'PARSE'
import re, sys
doc, work = sys.argv[1], sys.argv[2]
lines = open(doc).read().split("\n")
routes = []
for i, line in enumerate(lines):
    m = re.match(r"<!-- route (\S+)((?: \S+=\S+)*) -->$", line)
    if not m:
        continue
    if i + 1 >= len(lines) or lines[i + 1] != "```sh":
        sys.exit("route %s is not followed by a ```sh block" % m.group(1))
    end = lines.index("```", i + 2)
    open("%s/%s.sh" % (work, m.group(1)), "w").write("\n".join(lines[i + 2:end]) + "\n")
    routes.append(m.group(1) + m.group(2))
open(work + "/routes.txt", "w").write("\n".join(routes) + "\n")
PARSE
for host in ffmpeg ffmpeg-exact ffmpeg-mono mpv gstreamer gstreamer-mono ecasound ecasound-mono lv2file lv2file-mono; do
    grep -q "^$host " "$work/routes.txt" || fail "docs/HOSTS.md prints no command for the route $host"
done

gst-inspect-1.0 velmora-audio-plugins-dabrelle > "$work/gst-inspect.txt" 2>&1 || { cat "$work/gst-inspect.txt"; fail "GStreamer makes no element of the plug-in"; }
grep -q "Klass *Filter/Effect/Audio/LV2/Dynamics Plugin" "$work/gst-inspect.txt" \
    || fail "GStreamer files the element under $(grep Klass "$work/gst-inspect.txt")"

while read -r name settings; do
    input=stereo offset="" compare="" channels="" expect=rendered
    for setting in $settings; do
        case "$setting" in
            input=*) input="${setting#input=}" ;;
            offset=*) offset="${setting#offset=}" ;;
            compare=*) compare="${setting#compare=}" ;;
            channels=*) channels="${setting#channels=}" ;;
            expect=*) expect="${setting#expect=}" ;;
            *) fail "route $name: unknown setting $setting" ;;
        esac
    done
    clip=$([ "$input" = mono ] && echo mono || echo in)
    reference="$work/$clip-rendered.wav"
    [ "$expect" = input ] && reference="$work/$clip.wav"
    [ -n "$compare" ] || compare=$([ "$input" = mono ] && echo 1:1 || echo 1:1,2:2)
    dir="$work/$name"
    mkdir -p "$dir"
    ln -s "$work/in.wav" "$work/mono.wav" "$dir/"
    rc=0
    (cd "$dir" && timeout -k 5 120 bash -e "$work/$name.sh" < /dev/null > "$dir/log.txt" 2>&1) || rc=$?
    [ "$rc" -eq 0 ] || { tail -5 "$dir/log.txt"; fail "route $name: the command ended with $rc"; }
    [ -s "$dir/out.wav" ] || fail "route $name: the command wrote no out.wav"
    [ -z "$channels" ] || [ "$(soxi -V1 -c "$dir/out.wav")" = "$channels" ] || fail "route $name: out.wav has not $channels channels"
    result=$(python3 "$here/compare_offset.py" "$dir/out.wav" "$reference" --search 2048 --channels "$compare") \
        || fail "route $name: out.wav is not the $expect clip after any offset ($result)"
    [[ "$result" == "offset $offset frames,"* ]] || fail "route $name: $result, not at $offset frames"
    echo "ok $name ($input, against the $expect clip): $result"
done < "$work/routes.txt"
echo "LV2 command-line routes OK"
