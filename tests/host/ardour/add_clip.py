#!/usr/bin/env python3
"""Puts a stereo WAV on the track "Voice" of a saved Ardour 7 session, from 0 to its end, and
makes that the session range: the file in the session's interchange folder, its two sources,
a whole-file region, the region on the track's playlist, the range. Ardour's headless Lua
host cannot import a file (the editor's import is not there), so the session's XML is
written here, as the session file holds what an import makes.
Usage: add_clip.py SESSION_DIR SESSION_NAME CLIP.wav"""
import os, re, shutil, subprocess, sys

SUPERCLOCK = 282240000  # Ardour 7's time unit: ticks a second

folder, name, clip = sys.argv[1:4]
soxi = lambda flag: int(float(subprocess.check_output(["soxi", flag, clip], text=True)))
frames, rate, channels = soxi("-s"), soxi("-r"), soxi("-c")
assert channels == 2
length = frames * SUPERCLOCK // rate

# The session's one interchange folder (named after the session's folder).
interchange = os.path.join(folder, "interchange")
(sub,) = os.listdir(interchange)
audiofiles = os.path.join(interchange, sub, "audiofiles")
shutil.copy(clip, os.path.join(audiofiles, "clip.wav"))

path = os.path.join(folder, name + ".ardour")
xml = open(path).read()
sources = "".join('    <Source name="clip.wav" type="audio" flags="" id="%d" captured-for="" take-id="" channel="%d" origin="" natural-position="a0"/>\n' % (9001 + c, c) for c in range(2))
def region(rid):
    return ('<Region name="clip" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="%d" import="0" '
            'external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" valid-transients="0" '
            'start="a0" length="a%d@a0" sync-position="a0" ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1" '
            'layering-index="0" tags="" contents="0" envelope-active="0" default-fade-in="0" default-fade-out="0" fade-in-active="0" '
            'fade-out-active="0" scale-amplitude="1" id="%d" type="audio" first-edit="nothing" source-0="9001" source-1="9002" '
            'master-source-0="9001" master-source-1="9002" channels="2"/>' % (1 if rid == 9010 else 0, length, rid))
xml = xml.replace("<Sources/>", "<Sources>\n" + sources + "  </Sources>", 1)
xml = xml.replace("<Regions/>", "<Regions>\n    " + region(9010) + "\n  </Regions>", 1)
xml = xml.replace("<Locations/>", '<Locations>\n    <Location id="9100" name="session" start="a0" end="a%d" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>' % length, 1)
xml, n = re.subn(r'(<Playlist id="\d+" name="Voice" type="audio"[^>]*?)/>', lambda m: m.group(1) + ">\n      " + region(9011) + "\n    </Playlist>", xml, count=1)
assert n == 1, "no playlist for the track"
open(path, "w").write(xml)
print("clip of %d frames on the track" % frames)
