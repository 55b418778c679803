#!/usr/bin/env python3
"""Draws the list editor's tool-bar strips: sixteen 16x16 images side by side
on a magenta ground (the strip's bottom-left pixel is the transparent colour).

  BMP_ObjListEditorToolBar.png     hot images (the pointer is over the button)
  BMP_ObjListEditorToolBar_bl.png  normal images (muted colours)

Images: 0 choose, 1 cancel, 2 create, 3 change, 4 delete, 5 object prefix,
6 find, 7 find next, 8 find previous, 9-14 free, 15 critical extension.
Run from this folder; only the standard library is needed.
"""
import struct
import zlib

W, H, N = 16, 16, 16
GROUND = (255, 0, 255)


class Strip:
    def __init__(self, count=N):
        self.px = [[GROUND] * (W * count) for _ in range(H)]

    def put(self, i, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.px[y][i * W + x] = c

    def rect(self, i, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(i, x, y, c)

    def frame(self, i, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(i, x, y0, c)
            self.put(i, x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(i, x0, y, c)
            self.put(i, x1, y, c)

    def line(self, i, x0, y0, x1, y1, c, width=1):
        steps = max(abs(x1 - x0), abs(y1 - y0)) or 1
        for s in range(steps + 1):
            x = round(x0 + (x1 - x0) * s / steps)
            y = round(y0 + (y1 - y0) * s / steps)
            for dx in range(width):
                for dy in range(width):
                    self.put(i, x + dx, y + dy, c)

    def disc(self, i, cx, cy, r, c, ring=None):
        for y in range(H):
            for x in range(W):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if d <= r * r:
                    self.put(i, x, y, c)
                if ring is not None and (r - 1) ** 2 < d <= r * r:
                    self.put(i, x, y, ring)

    def png(self, path, muted):
        raw = b""
        for row in self.px:
            raw += b"\x00"
            for c in row:
                if muted and c != GROUND:
                    grey = (c[0] * 30 + c[1] * 59 + c[2] * 11) // 100
                    c = tuple((v + grey * 2) // 3 for v in c)
                raw += bytes(c)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", len(self.px[0]), H, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                      chunk(b"IEND", b""))


GREEN, DARK_GREEN = (40, 170, 60), (20, 100, 30)
RED, DARK_RED = (220, 40, 40), (130, 20, 20)
BLUE, NAVY = (60, 110, 210), (20, 40, 120)
PAPER, EDGE = (255, 255, 255), (90, 90, 110)
YELLOW, BROWN = (250, 210, 40), (120, 80, 20)
GLASS, STEEL = (190, 225, 255), (70, 70, 80)


def document(s, i):
    s.rect(i, 3, 1, 11, 14, PAPER)
    s.frame(i, 3, 1, 11, 14, EDGE)
    for y in (4, 6, 8, 10):
        s.line(i, 5, y, 9, y, (170, 170, 190))


def magnifier(s, i, cx=6, cy=6):
    s.disc(i, cx, cy, 4, GLASS, ring=STEEL)
    s.line(i, cx + 3, cy + 3, cx + 7, cy + 7, STEEL, width=2)


def arrow(s, i, down):
    """A blue arrow in the bottom-right corner, pointing down or up."""
    s.rect(i, 12, 9 if down else 12, 13, 11 if down else 14, BLUE)
    for k in range(3):
        y = 12 + k if down else 11 - k
        s.line(i, 10 + k, y, 15 - k, y, BLUE)


def draw():
    s = Strip()
    # 0 choose: a green tick
    s.line(0, 2, 8, 6, 12, GREEN, width=2)
    s.line(0, 6, 12, 13, 3, GREEN, width=2)
    s.line(0, 2, 10, 6, 14, DARK_GREEN)
    # 1 cancel: a red cross
    s.line(1, 3, 3, 12, 12, RED, width=2)
    s.line(1, 12, 3, 3, 12, RED, width=2)
    # 2 create: a sheet with a green plus
    document(s, 2)
    s.rect(2, 10, 7, 11, 14, GREEN)
    s.rect(2, 7, 10, 14, 11, GREEN)
    # 3 change: a sheet with a pencil
    document(s, 3)
    s.line(3, 6, 13, 14, 5, YELLOW, width=2)
    s.line(3, 5, 14, 6, 13, BROWN)
    s.put(3, 14, 4, RED)
    s.put(3, 15, 4, RED)
    # 4 delete: a sheet with a red cross
    document(s, 4)
    s.line(4, 8, 8, 14, 14, RED, width=2)
    s.line(4, 14, 8, 8, 14, RED, width=2)
    # 5 object prefix: a tag with dotted digits
    s.rect(5, 2, 4, 13, 11, (250, 235, 170))
    s.frame(5, 2, 4, 13, 11, BROWN)
    s.disc(5, 4, 7, 1, BROWN)
    for x in (7, 10):
        s.rect(5, x, 6, x + 1, 9, NAVY)
    s.put(5, 9, 9, NAVY)
    s.put(5, 12, 9, NAVY)
    # 6 find, 7 find next, 8 find previous
    magnifier(s, 6)
    magnifier(s, 7, 5, 5)
    arrow(s, 7, True)
    magnifier(s, 8, 5, 5)
    arrow(s, 8, False)
    # 15 critical extension: a red warning sign with an exclamation mark
    for k in range(7):
        s.line(15, 7 - k, 2 + 2 * k, 8 + k, 2 + 2 * k, RED)
        s.line(15, 7 - k, 3 + 2 * k, 8 + k, 3 + 2 * k, RED)
    s.rect(15, 1, 14, 14, 14, DARK_RED)
    s.rect(15, 7, 5, 8, 10, PAPER)
    s.rect(15, 7, 12, 8, 13, PAPER)
    return s


if __name__ == "__main__":
    strip = draw()
    strip.png("BMP_ObjListEditorToolBar.png", muted=False)
    strip.png("BMP_ObjListEditorToolBar_bl.png", muted=True)
