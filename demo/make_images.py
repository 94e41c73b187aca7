#!/usr/bin/env python3
"""Draws the demo's pictures: three star-shaped sugar candies, one PNG each (Python 3 standard library only).

    demo/make_images.py [FOLDER]     (default: demo/images next to this script)

The pictures are computed, not downloaded: a rounded five-pointed star in a pastel colour with a soft highlight on a
pale background, anti-aliased by sampling each pixel 4 x 4 times. The same run always writes the same bytes, so the
committed files can be checked by running the script again and comparing.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 96
SAMPLES = 4

# name: (candy colour, background colour, rotation in degrees, number of points)
CANDIES = {
    "pink-star": ((246, 150, 180), (255, 244, 236), 0, 5),
    "yellow-star": ((250, 212, 100), (238, 246, 255), 12, 5),
    "blue-star": ((140, 190, 240), (250, 240, 250), -9, 6),
}


def star_radius(angle, points, inner, outer):
    """The star's outline at an angle: a smooth blend between the inner and the outer radius."""
    wave = (1 + math.cos(angle * points)) / 2  # 1 at a point, 0 between two points
    return inner + (outer - inner) * wave ** 1.6


def shade(x, y, colour, background, rotation, points):
    cx = cy = SIZE / 2
    dx, dy = x - cx, y - cy
    distance = math.hypot(dx, dy)
    angle = math.atan2(dy, dx) - math.radians(rotation - 90)
    edge = star_radius(angle, points, SIZE * 0.27, SIZE * 0.44)
    if distance > edge:
        return background
    # Light from the upper left: brighter towards it, a little darker towards the rim.
    light = 1.0 - 0.25 * (distance / edge) ** 2 + 0.18 * max(0.0, -(dx + dy) / (SIZE * 0.6))
    # A soft white gloss near the upper left, fading out over a few pixels.
    gloss = max(0.0, 1.0 - math.hypot(x - cx + SIZE * 0.12, y - cy + SIZE * 0.12) / (SIZE * 0.09)) ** 0.7
    return tuple(max(0, min(255, round(c * light * (1 - gloss) + 255 * gloss))) for c in colour)


def render(colour, background, rotation, points):
    rows = []
    step = 1.0 / SAMPLES
    for py in range(SIZE):
        row = bytearray([0])  # filter type 0 for every scanline
        for px in range(SIZE):
            total = [0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b = shade(px + (sx + 0.5) * step, py + (sy + 0.5) * step, colour, background, rotation,
                                    points)
                    total[0] += r
                    total[1] += g
                    total[2] += b
            row += bytes(round(t / (SAMPLES * SAMPLES)) for t in total)
        rows.append(bytes(row))
    return b"".join(rows)


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB, no interlace
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rgb, 9)) + chunk(b"IEND", b"")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
    os.makedirs(folder, exist_ok=True)
    for name, (colour, background, rotation, points) in CANDIES.items():
        path = os.path.join(folder, name + ".png")
        with open(path, "wb") as f:
            f.write(png(SIZE, SIZE, render(colour, background, rotation, points)))
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
