#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws Orvane's icons: a round glossy button of one colour with a white open hand.

The five tray icons carry, besides their colour, a mark of their own in a dark badge (a cross
for "not calibrated", an exclamation mark for "one calibration missing", two bars for "ready",
a play triangle for "tracking", a target for the calibration entry), so that they stay apart
for a person who does not tell red from green. The application icon is the blue button without
a badge.

Every icon is drawn at every size trays and the hicolor theme use, from one drawing made in a
32-unit square, so small trays and HiDPI panels get sharp pictures instead of a scaled one:
  src/images/icone_<colour>.png          32 px, the names the code has always used
  src/images/<size>/icone_<colour>.png   every other size
  src/images/images.qrc                  the resource file that lists the tray icons
  packaging/icons/<size>/orvane.png      the application icon
  doc/guide/icones/<name>.png            48 px copies the user's guide shows
Only the standard library is used: each pixel is supersampled and written as an RGBA PNG with
zlib and struct.

  draw-icons.py                 draws every icon into the repository
  draw-icons.py --out DIR       draws into DIR instead (same layout)
  draw-icons.py --sheet FILE    also writes a contact sheet: every icon at every size, and
                                below it the same as a person with deuteranopia sees it
  draw-icons.py --check         writes nothing; fails when a file differs from its drawing
"""

import argparse
import math
import multiprocessing
import os
import struct
import zlib

SIZES = [16, 22, 24, 32, 36, 42, 48, 64, 72, 96, 128, 192, 256]
# The size whose files keep their old names at the top of src/images/.
BASE_SIZE = 32
# The size of the pictures in the user's guide.
GUIDE_SIZE = 48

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

MARKS = {
    "rouge": "cross",
    "jaune": "exclamation",
    "bleue": "pause",
    "verte": "play",
    "mauve": "target",
}


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


# The hand: each part is a capsule (segment end points and radius), in 32-unit space.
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

# With a badge the hand moves up and left a little, so the badge covers only the palm's edge.
# Small icons get a bigger badge (in units) so that the mark keeps a few pixels; the hand
# makes room for it.
def badge_for(size):
    """(badge radius, hand shift, hand scale) in 32-unit space."""
    if size <= 16:
        return 9.8, (-2.6, -2.4), 0.84
    if size <= 24:
        return 8.6, (-2.1, -1.9), 0.88
    return 7.4, (-1.6, -1.4), 0.92


BADGE_RING = 0.9          # light ring between the badge and the button
BADGE_FILL = (28, 28, 34)
SYMBOL = (255, 255, 255)


class Hand:
    def __init__(self, shift, scale, min_radius):
        """min_radius: the thinnest finger, in 32-unit space, so small icons keep their fingers."""
        sx, sy = shift
        cx, cy = CENTRE, CENTRE

        def tr(x, y):
            return cx + (x - cx) * scale + sx, cy + (y - cy) * scale + sy

        self.parts = []
        for ax, ay, bx, by, r in HAND:
            a = tr(ax, ay)
            b = tr(bx, by)
            self.parts.append((a[0], a[1], b[0], b[1], max(r * scale, min_radius)))
        self.wrist = tr(0.0, WRIST_Y)[1]
        xs = [p[0] for p in self.parts] + [p[2] for p in self.parts]
        ys = [p[1] for p in self.parts] + [p[3] for p in self.parts]
        pad = max(p[4] for p in self.parts) + 1.0
        self.box = (min(xs) - pad, min(ys) - pad, max(xs) + pad, max(ys) + pad)

    def contains(self, x, y):
        if y > self.wrist:
            return False
        x0, y0, x1, y1 = self.box
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        for ax, ay, bx, by, r in self.parts:
            if segment_distance(x, y, ax, ay, bx, by) <= r:
                return True
        return False


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def in_symbol(mark, u, v, min_half):
    """(u, v): position in the badge, its radius being 1. min_half: thinnest half stroke."""
    if mark == "cross":
        w = max(0.15, min_half)
        return (segment_distance(u, v, -0.42, -0.42, 0.42, 0.42) <= w
                or segment_distance(u, v, -0.42, 0.42, 0.42, -0.42) <= w)
    if mark == "exclamation":
        w = max(0.15, min_half)
        return (segment_distance(u, v, 0.0, -0.55, 0.0, 0.1) <= w
                or math.hypot(u, v - 0.48) <= w * 1.15)
    if mark == "pause":
        gap = max(0.12, min_half)
        return gap <= abs(u) <= 0.42 and abs(v) <= 0.42
    if mark == "play":
        return in_triangle(u, v, (-0.36, -0.54), (-0.36, 0.54), (0.6, 0.0))
    if mark == "target":
        w = max(0.12, min_half)
        d = math.hypot(u, v)
        return abs(d - 0.47) <= w or d <= 0.17
    raise ValueError(mark)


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
    return r, g, b


def sample(colour, mark, badge_r, hand, rim, x, y, min_half):
    """Colour of one sample, or None outside the icon."""
    if mark:
        # The badge sits in the bottom right corner.
        bu, bv = x - (32.0 - badge_r - 0.2), y - (32.0 - badge_r - 0.2)
        bd = math.hypot(bu, bv)
        if bd <= badge_r:
            if bd > badge_r - BADGE_RING:
                return (245.0, 245.0, 245.0)
            if in_symbol(mark, bu / badge_r, bv / badge_r, min_half):
                return SYMBOL
            return BADGE_FILL
    d = math.hypot(x - CENTRE, y - CENTRE)
    if d > RADIUS:
        return None
    if hand.contains(x, y):
        return (255.0, 255.0, 255.0)
    c = button_colour(colour, x, y)
    # A thin dark rim gives the button its edge.
    if d > RADIUS - rim:
        return tuple(v * 0.62 for v in c)
    if hand.contains(x - 0.6, y - 0.8):
        c = tuple(v * 0.7 for v in c)
    return c


def draw(colour, mark, size):
    """RGBA rows of one icon at one size, in straight alpha."""
    scale = size / 32.0          # pixels per unit
    sub = 8 if size <= 48 else 4 if size <= 96 else 3
    badge_r, shift, hand_scale = badge_for(size) if mark else (0.0, (0.0, 0.0), 1.0)
    hand = Hand(shift, hand_scale, 0.7 / scale)
    rim = max(RADIUS * 0.07, 1.0 / scale)  # never thinner than one pixel
    # Strokes of the mark at least about 1.1 px wide.
    min_half = 0.55 / scale / badge_r if mark else 0.0
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter type: none
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(sub):
                for sx in range(sub):
                    x = (px + (sx + 0.5) / sub) / scale
                    y = (py + (sy + 0.5) / sub) / scale
                    c = sample(colour, mark, badge_r, hand, rim, x, y, min_half)
                    if c is None:
                        continue
                    acc[0] += c[0]
                    acc[1] += c[1]
                    acc[2] += c[2]
                    covered += 1
            if covered == 0:
                row += bytes(4)
            else:
                # Colours are averaged over the covered samples only (straight alpha).
                row += bytes([round(acc[0] / covered), round(acc[1] / covered),
                              round(acc[2] / covered), round(255.0 * covered / (sub * sub))])
        rows.append(bytes(row))
    return rows


def png(size_x, size_y, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size_x, size_y, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def deuteranopia(r, g, b):
    """What a person without green cones sees (Viénot, Brettel and Mollon 1999), sRGB bytes."""
    def lin(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    def srgb(c):
        c = max(0.0, min(1.0, c))
        c = c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055
        return round(c * 255.0)

    lr, lg, lb = lin(r), lin(g), lin(b)
    return (srgb(0.29275 * lr + 0.70725 * lg),
            srgb(0.29275 * lr + 0.70725 * lg),
            srgb(-0.02234 * lr + 0.02234 * lg + lb))


def icons():
    """(name, colour, mark): the five tray icons and the application icon."""
    out = [("icone_%s" % n, c, MARKS[n]) for n, c in COLOURS.items()]
    out.append(("orvane", COLOURS["bleue"], None))
    return out


def path_for(root, name, size):
    if name == "orvane":
        return os.path.join(root, "packaging", "icons", str(size), "orvane.png")
    if size == BASE_SIZE:
        return os.path.join(root, "src", "images", name + ".png")
    return os.path.join(root, "src", "images", str(size), name + ".png")


def qrc():
    """Stored uncompressed: PNG data does not shrink, and the icons load without a copy."""
    lines = [
        "<!-- SPDX-License-Identifier: GPL-3.0-or-later -->",
        "<!DOCTYPE RCC>",
        '<RCC version="1.0">',
        '  <qresource prefix="/images">',
    ]
    for size in [BASE_SIZE] + [s for s in SIZES if s != BASE_SIZE]:
        for name in COLOURS:
            f = "icone_%s.png" % name if size == BASE_SIZE else "%d/icone_%s.png" % (size, name)
            lines.append('    <file compress-algo="none">%s</file>' % f)
    lines += ["  </qresource>", "</RCC>", ""]
    return "\n".join(lines)


def job(args):
    name, colour, mark, size = args
    return name, size, draw(colour, mark, size)


def sheet(drawn, path):
    """Every icon at every size on a light grey background, then the deuteranopia view."""
    names = [n for n, _, _ in icons()]
    gap = 8
    width = gap + sum(s + gap for s in SIZES)
    band = max(SIZES) + gap
    height = gap + 2 * len(names) * band
    bg = (200, 200, 200)
    pix = [[bg] * width for _ in range(height)]
    for part in range(2):
        for i, name in enumerate(names):
            top = gap + (part * len(names) + i) * band
            left = gap
            for size in SIZES:
                rows = drawn[(name, size)]
                for y in range(size):
                    row = rows[y]
                    for x in range(size):
                        r, g, b, a = row[1 + 4 * x:5 + 4 * x]
                        if part:
                            r, g, b = deuteranopia(r, g, b)
                        k = a / 255.0
                        pix[top + y][left + x] = tuple(
                            round(c * k + o * (1 - k)) for c, o in zip((r, g, b), bg))
                left += size + gap
    rows = [bytes([0]) + b"".join(bytes(c) + b"\xff" for c in line) for line in pix]
    with open(path, "wb") as f:
        f.write(png(width, height, rows))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", help="root of the tree to write (default: the repository)")
    parser.add_argument("--sheet", help="also write a contact sheet to this PNG file")
    parser.add_argument("--check", action="store_true",
                        help="compare the files with the drawings instead of writing them")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = parser.parse_args()
    root = args.out or os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                     ".."))
    work = [(n, c, m, s) for n, c, m in icons() for s in SIZES]
    # The biggest first, so the workers end together.
    work.sort(key=lambda w: -w[3])
    with multiprocessing.Pool(args.jobs) as pool:
        drawn = {(n, s): rows for n, s, rows in pool.imap_unordered(job, work)}
    stale = []

    def write(path, data):
        if args.check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                stale.append(os.path.relpath(path, root))
            return
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    for name, _, _ in icons():
        for size in SIZES:
            write(path_for(root, name, size), png(size, size, drawn[(name, size)]))
        write(os.path.join(root, "doc", "guide", "icones", name + ".png"),
              png(GUIDE_SIZE, GUIDE_SIZE, drawn[(name, GUIDE_SIZE)]))
    write(os.path.join(root, "src", "images", "images.qrc"), qrc().encode())
    if args.sheet:
        sheet(drawn, args.sheet)
    if stale:
        print("not as scripts/draw-icons.py draws them (run it again): " + " ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
