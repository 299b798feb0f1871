#!/usr/bin/python3.11
"""Draws the three close-button pictures of the tab style sheets (16 x 16, RGBA PNG).

Run from this folder; only the standard library is used, so the pictures can be redrawn on any
machine with the same result.
"""
import math
import struct
import zlib

SIZE = 16


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def coverage(distance, half_width):
    # Linear edge over one pixel: full inside, none beyond half a pixel outside.
    return max(0.0, min(1.0, half_width - distance + 0.5))


def cross_alpha(x, y, inset, half_width):
    cx, cy = x + 0.5, y + 0.5
    lo, hi = inset, SIZE - inset
    d = min(segment_distance(cx, cy, lo, lo, hi, hi), segment_distance(cx, cy, hi, lo, lo, hi))
    return coverage(d, half_width)


def blend(under, over, alpha):
    return tuple(round(u * (1 - alpha) + o * alpha) for u, o in zip(under, over))


def picture(cross, disc=None):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            r, g, b, a = 0, 0, 0, 0.0
            if disc is not None:
                d = math.hypot(x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2)
                a = coverage(d, SIZE / 2 - 0.75)
                r, g, b = disc
            ca = cross_alpha(x, y, 4.5, 0.9)
            if disc is not None:
                r, g, b = blend((r, g, b), cross, ca)
            else:
                r, g, b = cross
                a = ca
            row += bytes([r, g, b, round(a * 255)])
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


PICTURES = {
    "close.png": picture((0x0B, 0x4F, 0x6C)),             # dark blue on the active bar
    "close_inactive.png": picture((0x6E, 0x6E, 0x6E)),    # grey on an inactive bar
    "close_hot.png": picture((0xFF, 0xFF, 0xFF), disc=(0xC9, 0x30, 0x2C)),  # white on red
}

for name, data in PICTURES.items():
    with open(name, "wb") as f:
        f.write(data)
