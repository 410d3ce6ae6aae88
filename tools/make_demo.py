#!/usr/bin/env python3
"""Makes the demo clip: a sentence full of p and b spoken by espeak-ng, resampled by sox
to 48 kHz mono, with synthesized plosive pops (damped low thumps of 30 to 60 ms) added at
known times. Writes Resources/demo/demo.wav and the pop times as an Audacity label file,
Resources/demo/demo_labels.txt (start, end, label; seconds).

Needs espeak-ng and sox (Debian packages of the same names)."""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 48000
TEXT = ("Peter packed plenty of purple peppers. "
        "Bob brought a big blue boat by the bay, "
        "and Paul put the paper back in the box.")

# (time in seconds, length in seconds, frequency in Hz, peak level): the thumps a close
# microphone picks up from a burst of breath.
POPS = [(0.32, 0.045, 48.0, 0.55), (1.18, 0.035, 62.0, 0.45), (2.05, 0.055, 40.0, 0.60),
        (3.10, 0.040, 55.0, 0.50), (4.02, 0.050, 45.0, 0.55), (5.00, 0.040, 58.0, 0.70),
        (6.05, 0.045, 50.0, 0.75)]


def speech(path):
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "speech.wav")
        subprocess.run(["espeak-ng", "-v", "en-us+f3", "-s", "150", "-w", raw, TEXT], check=True)
        subprocess.run(["sox", raw, "-r", str(RATE), "-c", "1", "-b", "16", path, "highpass", "90", "gain", "-n", "-6"], check=True)


def read(path):
    with wave.open(path, "rb") as w:
        frames = w.readframes(w.getnframes())
    return [s / 32768.0 for s in struct.unpack("<%dh" % (len(frames) // 2), frames)]


def add_pops(samples, pops=POPS):
    rng = random.Random(5)
    for start, length, freq, level in pops:
        first = int(start * RATE)
        for i in range(int(length * RATE)):
            u = i / RATE
            attack = min(1.0, u / 0.003)
            decay = math.exp(-u / (length * 0.35))
            thump = math.sin(2 * math.pi * freq * u) * attack * decay
            breath = 0.08 * (rng.random() * 2 - 1) * decay
            samples[first + i] += level * (thump + breath * attack)
    return samples


def write(path, samples):
    peak = max(abs(s) for s in samples)
    scale = 0.95 / peak if peak > 0.95 else 1.0
    data = struct.pack("<%dh" % len(samples), *(int(max(-1.0, min(1.0, s * scale)) * 32767) for s in samples))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Resources", "demo")
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        voice = os.path.join(tmp, "voice.wav")
        speech(voice)
        samples = read(voice)
    end = max(start + length for start, length, _, _ in POPS)
    samples += [0.0] * max(0, int((end + 0.3) * RATE) - len(samples))
    write(os.path.join(out_dir, "demo.wav"), add_pops(samples))
    with open(os.path.join(out_dir, "demo_labels.txt"), "w") as labels:
        for n, (start, length, _, _) in enumerate(POPS, 1):
            labels.write("%.3f\t%.3f\tpop %d\n" % (start, start + length, n))
    print("wrote", out_dir, "(%.2f s)" % (len(samples) / RATE))


if __name__ == "__main__":
    main()
