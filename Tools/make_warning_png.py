#!/usr/bin/env python3
"""Draws the program's warning icon, App/Binary/Resources/warning.png.

A yellow warning triangle with rounded corners, a dark outline and a black
exclamation mark on a transparent background, 8-bit RGBA.  The screens draw
it into 64 x 64 pixels; it has twice that many, 128 x 128, so that it stays
sharp on a desktop scaled by 2 and is halved exactly at the usual scale.  The
shapes are laid out on a canvas of 56 x 55 units, stretched over the picture.
They are described by signed distance functions and every pixel is
supersampled, so edges come out anti-aliased without any image library.

    python3 Tools/make_warning_png.py [output.png]
"""

import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 56, 55  # the canvas of the shapes, in units
PICTURE_SIZE = 128  # pixels, both ways
SUPERSAMPLE = 4

# Triangle corners before rounding (canvas units, y downwards).  The
# rounded shape is this triangle grown by the corner radius, so the corners sit
# one radius inside the canvas's edges, leaving a pixel of margin.
CORNER_RADIUS = 4.0
OUTLINE_WIDTH = 2.2
TOP = (28.0, 1.2 + CORNER_RADIUS)
LEFT = (1.2 + CORNER_RADIUS, 53.6 - CORNER_RADIUS)
RIGHT = (54.8 - CORNER_RADIUS, 53.6 - CORNER_RADIUS)

OUTLINE = (58, 44, 8)
FILL_TOP = (255, 221, 87)
FILL_BOTTOM = (247, 185, 24)
MARK = (20, 20, 20)

# The exclamation mark: a bar that narrows downwards, then a round dot.
BAR_TOP, BAR_BOTTOM = 19.0, 37.5
BAR_HALF_TOP, BAR_HALF_BOTTOM = 3.1, 2.1
DOT_CENTRE, DOT_RADIUS = (28.0, 44.2), 3.0


def segment_distance(p, a, b):
    ax, ay = p[0] - a[0], p[1] - a[1]
    bx, by = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, (ax * bx + ay * by) / (bx * bx + by * by)))
    return math.hypot(ax - bx * t, ay - by * t)


def triangle_distance(p):
    """Signed distance to the triangle TOP, LEFT, RIGHT: negative inside."""
    corners = (TOP, LEFT, RIGHT)
    d = min(segment_distance(p, corners[i], corners[(i + 1) % 3]) for i in range(3))
    inside = True
    for i in range(3):
        a, b = corners[i], corners[(i + 1) % 3]
        cross = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])
        if cross > 0:  # corners run anticlockwise on screen
            inside = False
    return -d if inside else d


def rounded_triangle_distance(p):
    return triangle_distance(p) - CORNER_RADIUS


def bar_distance(p):
    """Signed distance to a tapered bar with round ends (an uneven capsule)."""
    x, y = p
    cx = WIDTH / 2.0
    top_y, bottom_y = BAR_TOP + BAR_HALF_TOP, BAR_BOTTOM - BAR_HALF_BOTTOM
    t = max(0.0, min(1.0, (y - top_y) / (bottom_y - top_y)))
    radius = BAR_HALF_TOP + (BAR_HALF_BOTTOM - BAR_HALF_TOP) * t
    return math.hypot(x - cx, y - (top_y + (bottom_y - top_y) * t)) - radius


def dot_distance(p):
    return math.hypot(p[0] - DOT_CENTRE[0], p[1] - DOT_CENTRE[1]) - DOT_RADIUS


def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def sample(x, y):
    """Straight (non-premultiplied) colour and alpha at one sample point."""
    p = (x, y)
    shape = rounded_triangle_distance(p)
    if shape > 0:
        return (0.0, 0.0, 0.0), 0.0
    t = (y - TOP[1]) / (LEFT[1] - TOP[1])
    colour = lerp(FILL_TOP, FILL_BOTTOM, max(0.0, min(1.0, t)))
    if shape > -OUTLINE_WIDTH:
        colour = OUTLINE
    if min(bar_distance(p), dot_distance(p)) < 0:
        colour = MARK
    return colour, 1.0


def render():
    rows = []
    step = 1.0 / SUPERSAMPLE
    units_x, units_y = WIDTH / PICTURE_SIZE, HEIGHT / PICTURE_SIZE
    for py in range(PICTURE_SIZE):
        row = bytearray()
        for px in range(PICTURE_SIZE):
            r = g = b = a = 0.0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    colour, alpha = sample((px + (sx + 0.5) * step) * units_x, (py + (sy + 0.5) * step) * units_y)
                    r += colour[0] * alpha
                    g += colour[1] * alpha
                    b += colour[2] * alpha
                    a += alpha
            if a > 0:
                pixel = (r / a, g / a, b / a, 255.0 * a / SUPERSAMPLE ** 2)
            else:
                pixel = (0, 0, 0, 0)
            row.extend(int(round(c)) for c in pixel)
        rows.append(bytes(row))
    return rows


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, rows):
    header = struct.pack(">IIBBBBB", PICTURE_SIZE, PICTURE_SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 per row
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)
    return len(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.normpath(os.path.join(here, "..", "App", "Binary", "Resources", "warning.png"))
    path = sys.argv[1] if len(sys.argv) > 1 else default
    size = write_png(path, render())
    print("%s: %d x %d, %d bytes" % (path, PICTURE_SIZE, PICTURE_SIZE, size))


if __name__ == "__main__":
    main()
