#!/usr/bin/env python3
"""Draws the five 32x32 tray icons: a round glossy button of one colour with a white open hand.

Only the standard library is used: every pixel is supersampled on an 8x8 grid and the result is
written as an RGBA PNG with zlib and struct. Run from anywhere; the icons land in src/images/.
"""

import math
import os
import struct
import zlib

SIZE = 32
SUB = 8
CENTRE = 16.0
RADIUS = 15.2

# Base colour of each button (red, green, blue).
COLOURS = {
    "bleue": (38, 104, 222),
    "verte": (40, 168, 62),
    "mauve": (142, 62, 196),
    "jaune": (236, 190, 24),
    "rouge": (212, 38, 38),
}


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


# The hand: each part is a capsule (segment end points and radius), in pixel units.
HAND = [
    (16.4, 18.8, 16.4, 21.2, 5.0),   # palm
    (12.5, 16.2, 10.6, 10.4, 1.3),   # fingers, from the index to the little finger
    (14.9, 15.0, 14.1, 7.0, 1.35),
    (17.7, 15.0, 18.1, 6.8, 1.35),
    (20.3, 15.8, 21.9, 9.2, 1.3),
    (12.0, 20.8, 7.4, 15.6, 1.45),   # thumb
]
# The wrist ends the palm with a straight cut.
WRIST_Y = 25.2


def in_hand(x, y):
    if y > WRIST_Y:
        return False
    for ax, ay, bx, by, r in HAND:
        if segment_distance(x, y, ax, ay, bx, by) <= r:
            return True
    return False


def hand_shadow(x, y):
    return in_hand(x - 0.6, y - 0.8)


def button_colour(base, x, y):
    """Colour of the button surface at (x, y), lit from the top left, without the hand."""
    dx, dy = x - CENTRE, y - CENTRE
    d = math.hypot(dx, dy) / RADIUS
    # Darker towards the rim and the bottom, lighter near the top.
    shade = 1.05 - 0.35 * d * d - 0.18 * (dy / RADIUS)
    r, g, b = (max(0.0, min(255.0, c * shade)) for c in base)
    # A soft glow at the bottom, as light passing through the glass.
    glow = max(0.0, 1.0 - math.hypot(dx / 10.0, (y - 27.0) / 4.0))
    r, g, b = (c + (255.0 - c) * 0.25 * glow for c in (r, g, b))
    # The glossy highlight: a white ellipse over the upper half, fading downwards.
    hx, hy = dx / 11.5, (y - 9.0) / 6.8
    if hx * hx + hy * hy <= 1.0:
        a = 0.55 * (1.0 - (y - 2.2) / 13.0)
        a = max(0.0, min(0.55, a))
        r, g, b = (c + (255.0 - c) * a for c in (r, g, b))
    # A thin dark rim gives the button its edge.
    if d > 0.93:
        r, g, b = (c * 0.62 for c in (r, g, b))
    return r, g, b


def draw(base):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # PNG filter type: none
        for px in range(SIZE):
            acc_r = acc_g = acc_b = acc_a = 0.0
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) / SUB
                    y = py + (sy + 0.5) / SUB
                    if math.hypot(x - CENTRE, y - CENTRE) > RADIUS:
                        continue
                    if in_hand(x, y):
                        c = (255.0, 255.0, 255.0)
                    else:
                        c = button_colour(base, x, y)
                        if hand_shadow(x, y):
                            c = tuple(v * 0.7 for v in c)
                    acc_r += c[0]
                    acc_g += c[1]
                    acc_b += c[2]
                    acc_a += 1.0
            n = SUB * SUB
            if acc_a == 0.0:
                row += bytes(4)
            else:
                # Colours are averaged over the covered samples only (straight alpha).
                row += bytes([round(acc_r / acc_a), round(acc_g / acc_a), round(acc_b / acc_a),
                              round(255.0 * acc_a / n)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "images")
    for name, base in COLOURS.items():
        path = os.path.normpath(os.path.join(out, "icone_%s.png" % name))
        with open(path, "wb") as f:
            f.write(png(draw(base)))
        print(path)


if __name__ == "__main__":
    main()
