#!/usr/bin/env python3
"""Draws the picture the empty plot area shows in its middle: a faint grid with two signal
traces (a smooth wave and a step signal) in greys, on a transparent background, and writes it
as a PNG file (32-bit colour with alpha).

    python3 scripts/make-logo.py source/system/resources/VIRDAK_Logo.png
"""

import math
import struct
import sys
import zlib

WIDTH = 320
HEIGHT = 160
SAMPLES = 3          # per axis, for smooth edges
FRAME = 6.0          # margin of the grid
GRID_STEP = 37.0
GRID = (150, 150, 150, 60)
WAVE = (128, 128, 128, 200)
STEPS = (96, 96, 96, 200)
LINE = 2.2           # half the thickness of a trace


def wave(x):
    """The smooth trace: a damped sine across the picture."""
    t = (x - FRAME) / (WIDTH - 2 * FRAME)
    return HEIGHT * 0.42 - 38.0 * math.exp(-1.2 * t) * math.sin(2 * math.pi * 2.2 * t)


def steps(x):
    """The step trace: levels changing at fixed places."""
    levels = [0.78, 0.62, 0.62, 0.86, 0.70, 0.54, 0.74, 0.82]
    t = (x - FRAME) / (WIDTH - 2 * FRAME)
    index = min(len(levels) - 1, max(0, int(t * len(levels))))
    return HEIGHT * levels[index]


def near_curve(px, py, curve):
    """Whether (px, py) lies within LINE of the curve, vertical edges included."""
    for dx in (-LINE, 0.0, LINE):
        x = px + dx
        if x < FRAME or x > WIDTH - FRAME:
            continue
        y0 = curve(x - 0.5)
        y1 = curve(x + 0.5)
        low, high = min(y0, y1), max(y0, y1)
        if low - LINE <= py <= high + LINE and abs(dx) <= LINE:
            if abs(dx) < LINE * 0.75 or abs(py - curve(x)) <= LINE:
                return True
    return False


def on_grid(px, py):
    if not (FRAME <= px <= WIDTH - FRAME and FRAME <= py <= HEIGHT - FRAME):
        return False
    gx = (px - FRAME) % GRID_STEP
    gy = (py - FRAME) % GRID_STEP
    edge = min(px - FRAME, WIDTH - FRAME - px, py - FRAME, HEIGHT - FRAME - py)
    return gx < 0.8 or gy < 0.8 or edge < 0.8


def blend(under, over, coverage):
    alpha = over[3] / 255.0 * coverage
    out_alpha = alpha + under[3] / 255.0 * (1 - alpha)
    if out_alpha == 0:
        return (0, 0, 0, 0)
    rgb = [(over[i] * alpha + under[i] * under[3] / 255.0 * (1 - alpha)) / out_alpha
           for i in range(3)]
    return (*[int(round(c)) for c in rgb], int(round(out_alpha * 255)))


def pixel(x, y):
    colour = (0, 0, 0, 0)
    for layer, test in ((GRID, on_grid), (STEPS, lambda px, py: near_curve(px, py, steps)),
                        (WAVE, lambda px, py: near_curve(px, py, wave))):
        hits = 0
        for sy in range(SAMPLES):
            for sx in range(SAMPLES):
                px = x + (sx + 0.5) / SAMPLES
                py = y + (sy + 0.5) / SAMPLES
                hits += test(px, py)
        if hits:
            colour = blend(colour, layer, hits / (SAMPLES * SAMPLES))
    return colour


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rows = [[pixel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    with open(sys.argv[1], "wb") as out:
        out.write(png(WIDTH, HEIGHT, rows))


if __name__ == "__main__":
    main()
