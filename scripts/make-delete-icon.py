#!/usr/bin/env python3
"""Draws the 16 x 16 delete icon of the measurement menu: a white cross on a red disc with a
darker rim, on a transparent background, and writes it as a PNG file (32-bit colour with
alpha). The same picture as resources/Delete.svg.

    python3 scripts/make-delete-icon.py source/system/resources/ICONS_16x16px_Delete.png
"""

import math
import struct
import sys
import zlib

SIZE = 16
SAMPLES = 4          # per axis, for smooth edges
CENTRE = 8.0
RADIUS = 6.5
RIM = 1.0
FILL = (210, 60, 60)
RIM_COLOUR = (140, 30, 30)
CROSS = (255, 255, 255)
CROSS_HALF = 0.9     # half the width of a stroke
CROSS_END = 2.8      # how far a stroke reaches from the centre along each axis


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def colour_at(x, y):
    """The colour (r, g, b, a) of one sample point."""
    r = math.hypot(x - CENTRE, y - CENTRE)
    if r > RADIUS + RIM / 2:
        return (0, 0, 0, 0)
    lo, hi = CENTRE - CROSS_END, CENTRE + CROSS_END
    d = min(distance_to_segment(x, y, lo, lo, hi, hi), distance_to_segment(x, y, hi, lo, lo, hi))
    if d <= CROSS_HALF:
        return CROSS + (255,)
    if r > RADIUS - RIM / 2:
        return RIM_COLOUR + (255,)
    return FILL + (255,)


def pixel(px, py):
    total = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            r, g, b, a = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            total[0] += r * a
            total[1] += g * a
            total[2] += b * a
            total[3] += a
    n = SAMPLES * SAMPLES
    alpha = total[3] / n
    if alpha == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(c / total[3])) for c in total[:3]) + (int(round(alpha)),)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(sys.argv[1], "wb") as out:
        out.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
