#!/usr/bin/env python3
"""Finds how late a host's output is against the renderer's and how far it is from it there.

  compare_offset.py OUTPUT REFERENCE [--late N] [--search MAX] [--channels A:B,...]
                    [--dry DRY_CHANNEL CLIP] [--limit DBFS]

Both files are decoded by sox to 32-bit float. OUTPUT's frames from the offset on are compared
with REFERENCE's from 0, over REFERENCE's length or as much of it as OUTPUT holds past the
offset. The offset is N with --late; with --search, the one of 0 to MAX where the two agree
best. --channels pairs OUTPUT's channel A with REFERENCE's channel B (from 1; by default each
with the same). With --dry, channel DRY_CHANNEL of OUTPUT is the host's input recorded beside
its output (as a live host gives it): CLIP must lie in it sample for sample, and the offset is
counted from where CLIP starts there. Prints one line:
  offset O frames, largest difference D dBFS over F frames (T short at the end)
and exits 1 when D is above --limit (default: anything but exact), or OUTPUT holds less than
REFERENCE's length less the offset."""
import array
import math
import subprocess
import sys


def samples(path):
    channels = int(subprocess.check_output(["soxi", "-V1", "-c", path], text=True))
    raw = subprocess.check_output(["sox", "-V1", path, "-t", "f32", "-e", "floating-point", "-"])
    data = array.array("f")
    data.frombytes(raw)
    return [data[c::channels] for c in range(channels)]


def largest(out, ref, start, pairs, frames):
    worst = 0.0
    for a, b in pairs:
        x, y = out[a], ref[b]
        for i in range(frames):
            d = abs(x[start + i] - y[i])
            if d > worst:
                worst = d
    return worst


def main(argv):
    out_path, ref_path, args = argv[0], argv[1], argv[2:]
    late, search, pairs, dry, limit = None, None, None, None, None
    while args:
        flag = args.pop(0)
        if flag == "--late":
            late = int(args.pop(0))
        elif flag == "--search":
            search = int(args.pop(0))
        elif flag == "--channels":
            pairs = [tuple(int(c) - 1 for c in p.split(":")) for p in args.pop(0).split(",")]
        elif flag == "--dry":
            dry = (int(args.pop(0)) - 1, args.pop(0))
        elif flag == "--limit":
            limit = float(args.pop(0))
        else:
            sys.exit("unknown option " + flag)
    out, ref = samples(out_path), samples(ref_path)
    if pairs is None:
        if len(out) != len(ref):
            sys.exit("%s has %d channels, %s %d" % (out_path, len(out), ref_path, len(ref)))
        pairs = [(c, c) for c in range(len(out))]
    length = len(ref[0])

    origin = 0
    if dry is not None:
        channel, clip_path = dry
        clip = samples(clip_path)[0]
        first = next(i for i, v in enumerate(clip) if v != 0)
        heard = next((i for i, v in enumerate(out[channel]) if v != 0), None)
        if heard is None or heard < first:
            sys.exit("the clip is not in channel %d of %s" % (channel + 1, out_path))
        origin = heard - first
        got = out[channel][origin:origin + len(clip)]
        if len(got) < len(clip) or any(a != b for a, b in zip(got, clip)):
            bad = next((i for i, (a, b) in enumerate(zip(got, clip)) if a != b), len(got))
            sys.exit("the host's input is not the clip sample for sample (from frame %d of it)" % bad)

    if late is not None:
        offset = late
    else:
        # A look at the 1024 frames around the reference's peak picks the offset; the whole
        # length then judges it.
        a, b = pairs[0]
        peak = max(range(length), key=lambda i: abs(ref[b][i]))
        lo = max(0, peak - 512)
        window = min(1024, length - lo)
        best = None
        for candidate in range(0, (search or 0) + 1):
            if origin + candidate + lo + window > len(out[a]):
                break
            x, y = out[a], ref[b]
            at = origin + candidate
            worst = max(abs(x[at + i] - y[i]) for i in range(lo, lo + window))
            if best is None or worst < best[1]:
                best = (candidate, worst)
        if best is None:
            sys.exit("%s ends before any offset tried" % out_path)
        offset = best[0]
    start = origin + offset
    frames = min(length, len(out[0]) - start)
    worst = largest(out, ref, start, pairs, frames)
    db = 20 * math.log10(worst) if worst > 0 else float("-inf")
    short = length - frames
    print("offset %d frames, largest difference %s dBFS over %d frames (%d short at the end)"
          % (offset, "-inf" if worst == 0 else "%.1f" % db, frames, short))
    if short > offset:
        return 1
    if limit is None:
        return 0 if worst == 0 else 1
    return 0 if db <= limit else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
