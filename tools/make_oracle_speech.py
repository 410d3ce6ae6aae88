#!/usr/bin/env python3
"""Makes the speech the engine oracle test runs on: a few sentences full of p and b, each in
another espeak-ng voice (a low male voice, a high female one, a German speaker), resampled
by sox to 24 kHz mono and kept as small FLAC files in tests/data/speech. The test adds its
own low thumps, levels and rumble. Run it again after changing it; the files are kept in the
repository.

Needs espeak-ng and sox (Debian packages of the same names)."""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "speech")

VOICES = [
    ("low_male", "en-us+m3", 120, "Bob picked a pale blue pepper, then put both back."),
    ("high_female", "en-gb+f4", 165, "Pippa baked brown bread, and Paul bought a big box."),
    ("german", "de+m2", 140, "Peter packt bunte Bananen in die blaue Box."),
]


def main():
    os.makedirs(OUT, exist_ok=True)

    with tempfile.TemporaryDirectory() as tmp:
        for name, voice, speed, text in VOICES:
            raw = os.path.join(tmp, name + ".wav")
            out = os.path.join(OUT, name + ".flac")
            subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-w", raw, text], check=True)
            subprocess.run(["sox", raw, "-r", "24000", "-c", "1", "-b", "16", out, "gain", "-n", "-3"], check=True)
            print(out, os.path.getsize(out), "bytes")


if __name__ == "__main__":
    main()
