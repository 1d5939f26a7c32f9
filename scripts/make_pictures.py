#!/usr/bin/env python3
"""Draws Velmora's pictures and writes them to src/ui/res/ (standard library only).

The button pictures, the program icon and the About box logo are icons with an alpha channel;
the About box banner is an opaque 24-bit bitmap. Shapes are signed distance functions in a
32 x 32 design grid, so one drawing serves every size. Run it again after changing a drawing
and commit the files it writes.
"""

import math
import os
import struct
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "ui", "res")


# ---------------------------------------------------------------- shapes (signed distances)

def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    l2 = dx * dx + dy * dy
    t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / l2))
    qx, qy = ax + t * dx - px, ay + t * dy - py
    return math.sqrt(qx * qx + qy * qy)


def polygon(pts, round_by=0.0):
    n = len(pts)

    def f(x, y):
        d = min(seg_dist(x, y, *pts[i], *pts[(i + 1) % n]) for i in range(n))
        inside = False
        j = n - 1
        for i in range(n):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        return (-d if inside else d) - round_by
    return f


def capsule(a, b, r):
    return lambda x, y: seg_dist(x, y, a[0], a[1], b[0], b[1]) - r


def polyline(pts, r):
    def f(x, y):
        return min(seg_dist(x, y, *pts[i], *pts[i + 1]) for i in range(len(pts) - 1)) - r
    return f


def circle(c, r):
    return lambda x, y: math.hypot(x - c[0], y - c[1]) - r


def arc(c, r, w, a0, a1):
    """A stroke of width w along the circle (c, r) from angle a0 to a1 (degrees, counter-clockwise,
    y pointing up as on paper), with round ends."""
    def inside(ang):
        ang = (ang - a0) % 360.0
        return ang <= (a1 - a0) % 360.0 or (a1 - a0) % 360.0 == 0

    e0 = (c[0] + r * math.cos(math.radians(a0)), c[1] - r * math.sin(math.radians(a0)))
    e1 = (c[0] + r * math.cos(math.radians(a1)), c[1] - r * math.sin(math.radians(a1)))

    def f(x, y):
        ang = math.degrees(math.atan2(-(y - c[1]), x - c[0]))
        if inside(ang):
            d = abs(math.hypot(x - c[0], y - c[1]) - r)
        else:
            d = min(math.hypot(x - e0[0], y - e0[1]), math.hypot(x - e1[0], y - e1[1]))
        return d - w / 2
    return f


def ring(c, r, w):
    return lambda x, y: abs(math.hypot(x - c[0], y - c[1]) - r) - w / 2


def rrect(x0, y0, x1, y1, rad):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - rad, (y1 - y0) / 2 - rad

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - rad
    return f


def union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def grow(f, by):
    return lambda x, y: f(x, y) - by


def cut(f, g):
    return lambda x, y: max(f(x, y), -g(x, y))


# ---------------------------------------------------------------- paints

def hexc(s, a=1.0):
    s = s.lstrip("#")
    return (int(s[0:2], 16) / 255, int(s[2:4], 16) / 255, int(s[4:6], 16) / 255, a)


def solid(col):
    return lambda x, y: col


def vgrad(y0, c0, y1, c1):
    def p(x, y):
        t = max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(c0[i] + (c1[i] - c0[i]) * t for i in range(4))
    return p


# ---------------------------------------------------------------- canvas

class Canvas:
    def __init__(self, w, h, scale=1.0, background=None):
        self.w, self.h, self.s = w, h, scale
        bg = (0.0, 0.0, 0.0, 0.0) if background is None else background
        self.px = [list(bg) for _ in range(w * h)]  # premultiplied RGBA

    def fill(self, sdf, paint):
        s = self.s
        for j in range(self.h):
            for i in range(self.w):
                x, y = (i + 0.5) / s, (j + 0.5) / s
                d = sdf(x, y) * s
                cov = max(0.0, min(1.0, 0.5 - d))
                if cov <= 0.0:
                    continue
                r, g, b, a = paint(x, y)
                a *= cov
                p = self.px[j * self.w + i]
                k = 1.0 - a
                p[0] = r * a + p[0] * k
                p[1] = g * a + p[1] * k
                p[2] = b * a + p[2] * k
                p[3] = a + p[3] * k

    def outlined(self, sdf, paint, edge, width=1.0):
        """A shape with a dark rim (width in design units at 32 px, at least one pixel) so that it
        reads on a light and on a dark background."""
        rim = max(width, 1.0 / self.s)
        self.fill(grow(sdf, rim), solid(edge))
        self.fill(sdf, paint)

    def straight_rgba(self):
        out = []
        for r, g, b, a in self.px:
            if a > 0:
                out.append((r / a, g / a, b / a, a))
            else:
                out.append((0.0, 0.0, 0.0, 0.0))
        return out


def b8(v):
    return max(0, min(255, int(round(v * 255))))


def icon_image(canvas):
    """One BMP image of an icon file: 32-bit colour with alpha, then the 1-bit mask."""
    w, h = canvas.w, canvas.h
    px = canvas.straight_rgba()
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for j in range(h - 1, -1, -1):
        for i in range(w):
            r, g, b, a = px[j * w + i]
            colour += bytes((b8(b), b8(g), b8(r), b8(a)))
    stride = ((w + 31) // 32) * 4
    mask = bytearray()
    for j in range(h - 1, -1, -1):
        row = bytearray(stride)
        for i in range(w):
            if px[j * w + i][3] < 0.5:
                row[i // 8] |= 0x80 >> (i % 8)
        mask += row
    return header + bytes(colour) + bytes(mask)


def write_ico(path, canvases):
    images = [icon_image(c) for c in canvases]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, img in zip(canvases, images):
        data += struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    for img in images:
        data += img
    with open(path, "wb") as f:
        f.write(data)


def write_bmp24(path, canvas):
    w, h = canvas.w, canvas.h
    px = canvas.straight_rgba()
    stride = (w * 3 + 3) & ~3
    rows = bytearray()
    for j in range(h - 1, -1, -1):
        row = bytearray()
        for i in range(w):
            r, g, b, a = px[j * w + i]
            row += bytes((b8(b * a + (1 - a)), b8(g * a + (1 - a)), b8(r * a + (1 - a))))
        row += bytes(stride - len(row))
        rows += row
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(head + info + bytes(rows))


# ---------------------------------------------------------------- the drawings (32 x 32 grid)

INK = hexc("#1b2838", 0.85)          # the rim of every sign
BLUE = vgrad(3, hexc("#64b5f6"), 29, hexc("#1565c0"))
GREEN = vgrad(4, hexc("#81c784"), 28, hexc("#2e7d32"))
ORANGE = vgrad(4, hexc("#ffb74d"), 28, hexc("#e65100"))
RED = vgrad(5, hexc("#ef5350"), 27, hexc("#b71c1c"))
PAPER = vgrad(4, hexc("#ffffff"), 28, hexc("#e3e8ee"))
SLATE = vgrad(6, hexc("#b0bec5"), 29, hexc("#546e7a"))
BRAND = vgrad(2, hexc("#5c6bc0"), 30, hexc("#1a237e"))
WHITE = solid(hexc("#ffffff"))


def up_arrow():
    return polygon([(16, 3.5), (27, 15), (20.5, 15), (20.5, 28), (11.5, 28), (11.5, 15), (5, 15)], 0.8)


def down_arrow():
    return lambda x, y: up_arrow()(x, 32 - y)


def draw_mvup(c):
    c.outlined(up_arrow(), BLUE, INK)


def draw_mvdn(c):
    c.outlined(down_arrow(), BLUE, INK)


def sheet(c):
    """The managed list: a sheet with lines, on the right of the picture."""
    c.outlined(rrect(16, 4, 30, 28, 1.5), PAPER, INK)
    for y in (10, 15, 20):
        c.fill(capsule((19.5, y), (26.5, y), 1.0), solid(hexc("#5c6bc0")))


def draw_man(c):
    sheet(c)
    arrow = polygon([(2, 12.5), (10, 12.5), (10, 7), (20, 16), (10, 25), (10, 19.5), (2, 19.5)], 0.8)
    c.outlined(arrow, GREEN, INK)


def draw_unman(c):
    sheet(c)
    arrow = polygon([(22, 12.5), (12, 12.5), (12, 7), (2, 16), (12, 25), (12, 19.5), (22, 19.5)], 0.8)
    c.outlined(arrow, ORANGE, INK)


def draw_delete(c):
    body = polygon([(8, 11), (24, 11), (22.5, 29), (9.5, 29)], 0.6)
    lid = rrect(5, 7, 27, 10.5, 1.2)
    handle = cut(rrect(12, 3.5, 20, 8, 1.5), rrect(14, 5.3, 18, 9, 0.5))
    c.outlined(union(body, lid, handle), SLATE, INK)
    for x in (12.5, 16, 19.5):
        c.fill(capsule((x, 14.5), (x, 25.5), 0.9), solid(hexc("#37474f", 0.9)))


def plus_badge(c):
    c.outlined(circle((24, 24), 7), GREEN, INK)
    c.fill(union(capsule((24, 20), (24, 28), 1.3), capsule((20, 24), (28, 24), 1.3)), WHITE)


def draw_newprog(c):
    c.outlined(rrect(2, 4, 26, 24, 2), PAPER, INK)
    c.fill(rrect(2, 4, 26, 9.5, 2), BLUE)
    c.fill(rrect(2, 7, 26, 9.5, 0), BLUE)
    c.fill(circle((22.5, 6.7), 1.2), WHITE)
    for y, x1 in ((13.5, 18), (17.5, 14)):
        c.fill(capsule((6, y), (x1, y), 0.9), solid(hexc("#90a4ae")))
    plus_badge(c)


def draw_newcom(c):
    # A stopwatch: the one internal command waits.
    c.outlined(rrect(11.5, 1.5, 16.5, 5, 0.8), SLATE, INK)
    c.outlined(circle((14, 16), 11), PAPER, INK, 1.0)
    c.fill(ring((14, 16), 10.2, 1.6), solid(hexc("#1565c0")))
    for k in range(12):
        a = math.radians(k * 30)
        r0 = 7.4 if k % 3 == 0 else 8.2
        c.fill(capsule((14 + r0 * math.cos(a), 16 + r0 * math.sin(a)),
                       (14 + 8.6 * math.cos(a), 16 + 8.6 * math.sin(a)), 0.45), solid(hexc("#37474f")))
    c.fill(capsule((14, 16), (14, 9.5), 1.0), solid(hexc("#263238")))
    c.fill(capsule((14, 16), (18.5, 16), 1.0), solid(hexc("#263238")))
    c.fill(circle((14, 16), 1.5), solid(hexc("#c62828")))
    plus_badge(c)


def draw_ok(c):
    c.outlined(polyline([(6, 16.5), (13, 23.5), (26.5, 8.5)], 2.6), GREEN, INK, 1.1)


def draw_cancel(c):
    cross = union(capsule((8, 8), (24, 24), 2.6), capsule((24, 8), (8, 24), 2.6))
    c.outlined(cross, RED, INK, 1.1)


def draw_logo(c):
    c.fill(rrect(1.5, 1.5, 30.5, 30.5, 6.5), solid(hexc("#0d1642")))
    c.fill(rrect(2, 2, 30, 30, 6), BRAND)
    # A sun rising behind the V: the programs that start when the day begins.
    sun = cut(circle((16, 29.5), 9), cut(rrect(0, 0, 32, 32, 0), rrect(2, 2, 30, 30, 6)))
    c.fill(sun, vgrad(20, hexc("#ffd54f"), 30, hexc("#ff8f00")))
    c.fill(polyline([(8.5, 7.5), (16, 23), (23.5, 7.5)], 3.6), solid(hexc("#0d1642", 0.5)))
    c.fill(polyline([(8.5, 7.5), (16, 23), (23.5, 7.5)], 2.6), WHITE)


# ---------------------------------------------------------------- the banner (242 x 61 px)

def velmora_letters(x0, base, xh, cap, sw):
    """The name in round strokes of width sw: a geometric face made of lines and arcs."""
    r = (xh - sw) / 2          # radius of the round letters along the stroke's middle
    mid = base - xh / 2
    top = base - xh + sw / 2
    bottom = base - sw / 2
    shapes = []
    gap = sw * 0.9
    x = x0 + sw / 2
    # V
    vw = cap * 0.62
    shapes.append(polyline([(x, base - cap + sw / 2), (x + vw / 2, bottom), (x + vw, base - cap + sw / 2)], sw / 2))
    x += vw + sw + gap
    # e
    cx = x + r
    shapes.append(arc((cx, mid), r, sw, 0, 318))
    shapes.append(capsule((cx - r, mid), (cx + r, mid), sw / 2))
    x = cx + r + sw + gap
    # l
    shapes.append(capsule((x, base - cap), (x, bottom), sw / 2))
    x += sw + gap
    # m
    mr = r * 0.72
    shapes.append(capsule((x, top), (x, bottom), sw / 2))
    shapes.append(arc((x + mr, top + mr), mr, sw, 0, 180))
    shapes.append(capsule((x + 2 * mr, top + mr), (x + 2 * mr, bottom), sw / 2))
    shapes.append(arc((x + 3 * mr, top + mr), mr, sw, 0, 180))
    shapes.append(capsule((x + 4 * mr, top + mr), (x + 4 * mr, bottom), sw / 2))
    x += 4 * mr + sw + gap
    # o
    cx = x + r
    shapes.append(ring((cx, mid), r, sw))
    x = cx + r + sw + gap
    # r
    shapes.append(capsule((x, top), (x, bottom), sw / 2))
    shapes.append(arc((x + r * 0.9, top + r * 0.9), r * 0.9, sw, 55, 180))
    x += r * 1.45 + sw + gap
    # a
    cx = x + r
    shapes.append(ring((cx, mid), r, sw))
    shapes.append(capsule((cx + r, top), (cx + r, bottom), sw / 2))
    return union(*shapes), cx + r + sw / 2


def draw_banner():
    w, h = 242, 61
    c = Canvas(w, h, 1.0, hexc("#ffffff"))
    c.fill(rrect(-1, -1, w + 1, h + 1, 0), vgrad(0, hexc("#3f51b5"), h, hexc("#1a237e")))
    c.fill(circle((30, 64), 17), vgrad(47, hexc("#ffd54f"), 61, hexc("#ff8f00")))
    # The logo's V on the left, then the name.
    c.fill(polyline([(14, 12), (30, 46), (46, 12)], 5.4), solid(hexc("#0d1642", 0.5)))
    c.fill(polyline([(14, 12), (30, 46), (46, 12)], 4.2), WHITE)
    letters, right = velmora_letters(62, 45, 21, 32, 4.4)
    c.fill(grow(letters, 1.2), solid(hexc("#0d1642", 0.55)))
    c.fill(letters, WHITE)
    c.fill(capsule((62, 53), (right, 53), 0.8), solid(hexc("#ffb300", 0.9)))
    return c


# ---------------------------------------------------------------- output

def sizes(draw, pixel_sizes):
    out = []
    for n in pixel_sizes:
        c = Canvas(n, n, n / 32.0)
        draw(c)
        out.append(c)
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    buttons = {
        "mvup": draw_mvup, "mvdn": draw_mvdn, "man": draw_man, "unman": draw_unman,
        "delete": draw_delete, "newprog": draw_newprog, "newcom": draw_newcom,
        "ok": draw_ok, "cancel": draw_cancel,
    }
    only = set(sys.argv[1:])
    for name, draw in buttons.items():
        if not only or name in only:
            # 32 px at 96 DPI, the larger ones for screens with more pixels per inch.
            write_ico(os.path.join(OUT, name + ".ico"), sizes(draw, (32, 40, 48, 64)))
    if not only or "velm" in only:
        write_ico(os.path.join(OUT, "velm.ico"), sizes(draw_logo, (16, 32, 48)))
    if not only or "logo" in only:
        write_ico(os.path.join(OUT, "logo.ico"), sizes(draw_logo, (74, 148)))
    if not only or "homepage" in only:
        write_bmp24(os.path.join(OUT, "homepage.bmp"), draw_banner())


if __name__ == "__main__":
    main()
