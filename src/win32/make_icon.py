#!/usr/bin/env python3
"""Draws the program's icon, TransVelmarSauce.ico: a working table (left,
sand with a grid) and a document (right, cream with lines), with the two runs
between them as a blue and a red arrow. Sizes 16, 32 and 48, 32-bit colour.

    python3 make_icon.py TransVelmarSauce.ico
"""
import struct
import sys

SAND = (249, 211, 125)
CREAM = (255, 238, 221)
GRID = (150, 110, 40)
INK = (90, 90, 110)
BLUE = (40, 80, 200)
RED = (200, 30, 30)


def draw(n):
    px = [[None] * n for _ in range(n)]
    s = n / 32.0

    def rect(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                if 0 <= x < n and 0 <= y < n:
                    px[y][x] = colour

    def frame(x0, y0, x1, y1, colour):
        rect(x0, y0, x1, y0 + 1 / s, colour)
        rect(x0, y1 - 1 / s, x1, y1, colour)
        rect(x0, y0, x0 + 1 / s, y1, colour)
        rect(x1 - 1 / s, y0, x1, y1, colour)

    # The table: a sand sheet with a grid.
    rect(1, 4, 14, 28, SAND)
    for y in (10, 16, 22):
        rect(1, y, 14, y + 1 / s, GRID)
    rect(7, 4, 7 + 1 / s, 28, GRID)
    frame(1, 4, 14, 28, GRID)
    # The document: a cream page with lines of text.
    rect(18, 2, 31, 30, CREAM)
    for y in (7, 11, 15, 19, 23):
        rect(20, y, 29, y + max(1, 1.5 * s) / s, INK)
    frame(18, 2, 31, 30, INK)
    # The runs: export (blue, to the table) and import (red, to the document).
    for i in range(4):
        rect(14 + i, 11 - i, 15 + i, 13 + i, RED)
    rect(10, 11.5, 16, 12.5, RED)
    for i in range(4):
        rect(18 - i, 19 - i, 19 - i, 21 + i, BLUE)
    rect(16, 19.5, 22, 20.5, BLUE)
    return px


def dib(n):
    px = draw(n)
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b''
    for y in reversed(range(n)):
        for x in range(n):
            c = px[y][x]
            rows += bytes((c[2], c[1], c[0], 255)) if c else b'\0\0\0\0'
    mask_row = ((n + 31) // 32) * 4
    mask = b''
    for y in reversed(range(n)):
        bits = bytearray(mask_row)
        for x in range(n):
            if px[y][x] is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + rows + mask


def main(path):
    sizes = (16, 32, 48)
    images = [dib(n) for n in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


if __name__ == '__main__':
    main(sys.argv[1])
