#!/usr/bin/env python3
"""Compares two audio files sample for sample (decoded by sox to 32-bit float) and prints the
largest difference in dBFS; exits 1 when the lengths or channel counts differ or the largest
difference is above LIMIT_DBFS. With --late N, A is B come N frames late, as from a host that
does not compensate latency: A's frames from N on are compared with B's first ones, and A may
be as long as B or N frames shorter. Usage: compare_audio.py [--late N] A B LIMIT_DBFS"""
import array
import math
import subprocess
import sys


def samples(path):
    channels = int(subprocess.check_output(["soxi", "-V1", "-c", path], text=True))
    raw = subprocess.check_output(["sox", "-V1", path, "-t", "f32", "-e", "floating-point", "-"])
    data = array.array("f")
    data.frombytes(raw)
    return channels, data


args = sys.argv[1:]
late = 0
if args[:1] == ["--late"]:
    late, args = int(args[1]), args[2:]
a_path, b_path, limit = args[0], args[1], float(args[2])
(a_channels, a), (b_channels, b) = samples(a_path), samples(b_path)
a_frames, b_frames = len(a) // max(a_channels, 1), len(b) // max(b_channels, 1)
if a_channels != b_channels or a_frames not in (b_frames, b_frames - late) or a_frames <= late:
    sys.exit("%s and %s differ in shape: %d x %d and %d x %d samples"
             % (a_path, b_path, a_channels, a_frames, b_channels, b_frames))

a = a[late * a_channels:]
largest = max(abs(x - y) for x, y in zip(a, b))
db = 20 * math.log10(largest) if largest > 0 else float("-inf")
print("largest difference %.1f dBFS" % db)
sys.exit(0 if db <= limit else 1)
