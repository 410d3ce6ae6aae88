#!/usr/bin/env python3
"""Makes the speech the speed table runs on: 20 s of sentences full of p and b, spoken by
espeak-ng in four voices, resampled by sox to 48 kHz mono, with a low room rumble and
synthesized plosive pops (damped low thumps, as in the demo clip) on many of the p and b
sounds. The speed table loops it. Writes bench/data/speech_pops.flac; run it again after
changing it, the file is kept in the repository.

Needs espeak-ng and sox (Debian packages of the same names)."""
import math
import os
import random
import subprocess
import tempfile

import make_demo

RATE = make_demo.RATE
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "bench", "data", "speech_pops.flac")
SECONDS = 20.0

LINES = [
    ("en-us+m3", 140, "Bob picked a pale blue pepper, then put both back in the big paper bag."),
    ("en-gb+f4", 160, "Pippa baked brown bread, and Paul bought a box of plump purple plums."),
    ("en-us+f3", 150, "Please pass the peas, Peter, before the bus pulls up by the pub."),
    ("en-us+m7", 130, "Public broadcasting pays people to probe problems, not to publish puffery."),
    ("en-gb+m2", 150, "Big bold boats bobbed by the bay, bumping past the pier and back."),
    ("en-us+f2", 165, "Keep the pop filter up, or every plosive will punch the preamp."),
]


def main():
    samples = []
    with tempfile.TemporaryDirectory() as tmp:
        for n, (voice, speed, text) in enumerate(LINES):
            raw = os.path.join(tmp, "line%d.wav" % n)
            clean = os.path.join(tmp, "clean%d.wav" % n)
            subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-w", raw, text], check=True)
            subprocess.run(["sox", raw, "-r", str(RATE), "-c", "1", "-b", "16", clean, "highpass", "90", "gain", "-n", "-6"],
                           check=True)
            samples += make_demo.read(clean) + [0.0] * int(0.4 * RATE)

    length = int(SECONDS * RATE)
    samples = (samples * (1 + length // len(samples)))[:length]

    # A pop every 0.6 to 1.4 s, of the sizes the demo clip has.
    rng = random.Random(11)
    pops, t = [], 0.3
    while t < SECONDS - 0.2:
        pops.append((t, rng.uniform(0.03, 0.06), rng.uniform(38.0, 65.0), rng.uniform(0.35, 0.75)))
        t += rng.uniform(0.6, 1.4)
    samples = make_demo.add_pops(samples, pops)

    # Room rumble: a slow 25 Hz hum and a little broadband noise, as a real room has.
    for i in range(length):
        samples[i] += 0.004 * math.sin(2 * math.pi * 25.0 * i / RATE) + 0.0015 * (rng.random() * 2 - 1)

    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "speech.wav")
        make_demo.write(wav, samples)
        os.makedirs(os.path.dirname(OUT), exist_ok=True)
        subprocess.run(["sox", wav, OUT], check=True)
    print(OUT, os.path.getsize(OUT), "bytes,", len(pops), "pops")


if __name__ == "__main__":
    main()
