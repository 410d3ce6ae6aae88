#!/usr/bin/env python3
"""Compares two audio files sample for sample (decoded by sox to 32-bit float) and prints the
largest difference in dBFS; exits 1 when the lengths or channel counts differ or the largest
difference is above LIMIT_DBFS. Usage: compare_audio.py A B LIMIT_DBFS"""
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


a_path, b_path, limit = sys.argv[1], sys.argv[2], float(sys.argv[3])
(a_channels, a), (b_channels, b) = samples(a_path), samples(b_path)
if a_channels != b_channels or len(a) != len(b):
    sys.exit("%s and %s differ in shape: %d x %d and %d x %d samples"
             % (a_path, b_path, a_channels, len(a) // max(a_channels, 1), b_channels, len(b) // max(b_channels, 1)))

largest = max(abs(x - y) for x, y in zip(a, b))
db = 20 * math.log10(largest) if largest > 0 else float("-inf")
print("largest difference %.1f dBFS" % db)
sys.exit(0 if db <= limit else 1)
