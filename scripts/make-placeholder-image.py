#!/usr/bin/env python3
"""Draws the placeholder picture a new morph target shows until the user gives it an image of their own:
a calm grey field with a lighter frame and two faint diagonals, 640 x 480 (the render size of a new document).
Writes resources/bundle/start_image3.png; run it again only to change the picture."""
import os
import struct
import zlib

WIDTH, HEIGHT = 640, 480
MARGIN = 24


def pixel(x, y):
    # A soft vertical gradient keeps the field from looking like a flat error colour.
    base = 112 + (y * 24) // HEIGHT
    inside = MARGIN <= x < WIDTH - MARGIN and MARGIN <= y < HEIGHT - MARGIN
    on_frame = inside and (x < MARGIN + 2 or x >= WIDTH - MARGIN - 2 or y < MARGIN + 2 or y >= HEIGHT - MARGIN - 2)
    if on_frame:
        return 168
    if inside:
        u = (x - MARGIN) / (WIDTH - 2 * MARGIN)
        v = (y - MARGIN) / (HEIGHT - 2 * MARGIN)
        if abs(u - v) < 0.003 or abs(u + v - 1) < 0.003:
            return base + 20
    return base


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    rows = bytearray()
    for y in range(HEIGHT):
        rows.append(0)  # no filter
        for x in range(WIDTH):
            g = pixel(x, y)
            rows += bytes((g, g, g))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "bundle", "start_image3.png")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
