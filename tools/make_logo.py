#!/usr/bin/env python3
"""Draws the maker's logo mark (a ring around a voice wave whose low pop is cut away,
over the letters VX) in the house colours and writes it as Resources/logo.png.

Pure Python: anti-aliased shapes from distance fields, written with zlib."""
import math
import os
import struct
import sys
import zlib

W, H = 240, 300
CYAN = (0x19, 0xF0, 0xD8)
CREAM = (0xF7, 0xEC, 0xD2)
ORANGE = (0xFF, 0x9F, 0x43)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def polyline(points):
    return list(zip(points, points[1:]))


def wave(x):
    """The voice line: a steady wave with a pop that rises out of it on the left."""
    u = (x - 50) / 140.0
    voice = 17 * math.sin(u * 2 * math.pi * 6.5) * math.sin(u * math.pi)
    return 128 + voice


def pop(x):
    u = (x - 62) / 52.0
    return 128 - 62 * math.sin(u * math.pi) * math.exp(-u * 1.2) if 0 <= u <= 1 else 128


WAVE = polyline([(x, wave(x)) for x in range(50, 191, 3)])
POP = polyline([(x, pop(x)) for x in range(62, 115, 2)])
LETTERS = [((72, 234), (96, 288)), ((96, 288), (120, 234)),
           ((132, 234), (172, 288)), ((172, 234), (132, 288))]


def coverage(d, half):
    return max(0.0, min(1.0, half + 0.5 - d))


def shapes_at(px, py):
    """(colour, coverage) layers at one pixel centre, bottom to top."""
    layers = []
    ring = abs(math.hypot(px - 120, py - 124) - 92)
    layers.append((CYAN, coverage(ring, 3.5)))

    if 40 <= px <= 200 and 50 <= py <= 160:
        d = min(seg_dist(px, py, *a, *b) for a, b in POP)
        layers.append((ORANGE, 0.8 * coverage(d, 2.4)))
        d = min(seg_dist(px, py, *a, *b) for a, b in WAVE)
        layers.append((CREAM, coverage(d, 2.8)))

    if py >= 222:
        d = min(seg_dist(px, py, *a, *b) for a, b in LETTERS)
        layers.append((CREAM, coverage(d, 4.5)))

    return layers


def render():
    rows = []
    for y in range(H):
        row = bytearray([0])
        for x in range(W):
            r = g = b = a = 0.0
            for (cr, cg, cb), cov in shapes_at(x + 0.5, y + 0.5):
                # "over" compositing with premultiplied colour
                r = cr * cov + r * (1 - cov)
                g = cg * cov + g * (1 - cov)
                b = cb * cov + b * (1 - cov)
                a = cov + a * (1 - cov)
            if a > 0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(data):
    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Resources", "logo.png")
    with open(out, "wb") as f:
        f.write(png(render()))
    print("wrote", out)
