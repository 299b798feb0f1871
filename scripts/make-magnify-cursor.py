#!/usr/bin/env python3
"""Draws the zoom pointer of the plots, a magnifying glass with its hot spot in the middle of
the lens at (9, 9), and writes it as a 32 x 32 Windows cursor file (32-bit colour with alpha).

    python3 scripts/make-magnify-cursor.py source/system/resources/magnify.cur
"""

import math
import struct
import sys

SIZE = 32
HOT_SPOT = (9, 9)
LENS_RADIUS = 6.5
RING = 1.6          # half the thickness of the black lens ring
OUTLINE = 1.2       # white outline around everything black
HANDLE_FROM = (13.8, 13.8)
HANDLE_TO = (26.0, 26.0)
HANDLE = 2.0        # half the thickness of the handle
SAMPLES = 4         # per axis, for smooth edges


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def shade(px, py):
    """(red, green, blue, alpha) of one sample point, alpha 0..1."""
    cx, cy = HOT_SPOT[0] + 0.5, HOT_SPOT[1] + 0.5
    ring = abs(math.hypot(px - cx, py - cy) - LENS_RADIUS)
    handle = segment_distance(px, py, HANDLE_FROM, HANDLE_TO)
    black = min(ring - RING, handle - HANDLE)
    if black <= 0:
        return (0, 0, 0, 1.0)
    if black <= OUTLINE:
        return (255, 255, 255, 1.0)
    if math.hypot(px - cx, py - cy) < LENS_RADIUS:
        return (200, 230, 255, 0.35)  # the glass
    return (0, 0, 0, 0.0)


def pixel(x, y):
    r = g = b = a = 0.0
    for i in range(SAMPLES):
        for j in range(SAMPLES):
            sr, sg, sb, sa = shade(x + (i + 0.5) / SAMPLES, y + (j + 0.5) / SAMPLES)
            r += sr * sa
            g += sg * sa
            b += sb * sa
            a += sa
    n = SAMPLES * SAMPLES
    if a == 0:
        return (0, 0, 0, 0)
    return (round(r / a), round(g / a), round(b / a), round(255 * a / n))


def cursor_bytes():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up
        bits = 0
        for x, (r, g, b, a) in enumerate(row):
            colour += bytes((b, g, r, a))
            if a == 0:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    image = header + bytes(colour) + bytes(mask)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, HOT_SPOT[0], HOT_SPOT[1], len(image),
                        6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(cursor_bytes())
