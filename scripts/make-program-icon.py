#!/usr/bin/env python3
"""Draws the program's icon: a blue rounded square with a white signal wave, 32 x 32 pixels,
written as an ICO file with one 32-bit image (BGRA rows bottom up and an all-zero AND mask).

    python3 scripts/make-program-icon.py source/system/resources/Icon_SX.ico
"""

import math
import struct
import sys

SIZE = 32
SAMPLES = 4  # per axis, for smooth edges
BACK = (0x1f, 0x78, 0xb4)
WAVE = (255, 255, 255)


def inside_square(x, y):
    r = 6.0
    cx = min(max(x, r), SIZE - r)
    cy = min(max(y, r), SIZE - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def on_wave(x, y):
    wave_y = SIZE / 2 - 8.0 * math.sin(2 * math.pi * (x - 4) / (SIZE - 8))
    return 4 <= x <= SIZE - 4 and abs(y - wave_y) <= 1.8


def pixel(px, py):
    square = wave = 0
    for i in range(SAMPLES):
        for j in range(SAMPLES):
            x = px + (i + 0.5) / SAMPLES
            y = py + (j + 0.5) / SAMPLES
            if inside_square(x, y):
                square += 1
                if on_wave(x, y):
                    wave += 1
    n = SAMPLES * SAMPLES
    if square == 0:
        return (0, 0, 0, 0)
    t = wave / square
    colour = tuple(round(b * (1 - t) + w * t) for b, w in zip(BACK, WAVE))
    return colour + (round(255 * square / n),)


def main(path):
    rows = []
    for py in reversed(range(SIZE)):
        row = bytearray()
        for px in range(SIZE):
            r, g, b, a = pixel(px, py)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    xor = b"".join(rows)
    mask = bytes(((SIZE + 31) // 32 * 4) * SIZE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    image = header + xor + mask
    icon = struct.pack("<HHH", 0, 1, 1)
    icon += struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as out:
        out.write(icon + image)


if __name__ == "__main__":
    main(sys.argv[1])
