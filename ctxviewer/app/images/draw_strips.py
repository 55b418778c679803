#!/usr/bin/env python3
"""Draws the key-container program's picture strips, 16x16 images side by
side on a magenta ground (the strip's bottom-left pixel is the transparent
colour), with the drawing helpers of ../../config/images/draw_strips.py.

  BMP_RootCaMainPageControl.png   pictures of the container's objects (trees and lists)
      0 active keys, 2 certificate, 6 next keys, 7 request, 8 key-agreement key,
      9 signing key, 10 previous keys; 1, 3-5 free
  BMP_RootCaMainToolBar.png       tool-bar images, hot (the pointer is over the button)
  BMP_RootCaMainToolBar_bl.png    tool-bar images, normal (muted colours)
      0 close, 1 open, 2 create, 3 save as, 4 delete, 5 print, 6 save as HTML,
      15 save certificate, 34 save request; the others free

Run from this folder; only the standard library is needed.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "config", "images"))
from draw_strips import (Strip, document, GREEN, DARK_GREEN, RED, DARK_RED, BLUE, NAVY, PAPER, EDGE,  # noqa: E402
                         YELLOW, BROWN, STEEL)

GREY, DARK_GREY = (170, 170, 170), (100, 100, 100)
SKY = (120, 190, 240)


def certificate(s, i, seal=RED, paper=PAPER, edge=EDGE):
    """A landscape sheet with text lines and a round seal."""
    s.rect(i, 1, 3, 14, 12, paper)
    s.frame(i, 1, 3, 14, 12, edge)
    for y in (5, 7, 9):
        s.line(i, 3, y, 8, y, (170, 170, 190))
    s.disc(i, 11, 9, 2, seal)
    s.line(i, 10, 11, 9, 14, seal)
    s.line(i, 12, 11, 13, 14, seal)


def key(s, i, colour, dark):
    """A key: a ring on the left, a bit with two teeth to the right."""
    s.disc(i, 4, 7, 3, colour, ring=dark)
    s.disc(i, 4, 7, 1, (255, 0, 255))
    s.line(i, 7, 7, 14, 7, dark, width=2)
    s.rect(i, 11, 9, 11, 11, dark)
    s.rect(i, 13, 9, 13, 10, dark)


def clock(s, i):
    s.disc(i, 12, 12, 3, PAPER, ring=NAVY)
    s.line(i, 12, 12, 12, 10, NAVY)
    s.line(i, 12, 12, 14, 12, NAVY)


def page_control():
    s = Strip(11)
    # 0 active keys: a certificate with a green seal and a tick
    certificate(s, 0, seal=GREEN)
    s.line(0, 9, 2, 11, 4, DARK_GREEN)
    s.line(0, 11, 4, 15, 0, DARK_GREEN)
    # 2 certificate
    certificate(s, 2)
    # 6 next keys: a certificate with a clock
    certificate(s, 6, seal=BLUE)
    clock(s, 6)
    # 7 request: a sheet with a question mark
    document(s, 7)
    for x, y in ((7, 6), (8, 5), (9, 5), (10, 6), (10, 7), (9, 8), (8, 9), (8, 10), (8, 12)):
        s.put(7, x, y, BLUE)
    # 8 key-agreement key (blue), 9 signing key (gold)
    key(s, 8, SKY, NAVY)
    key(s, 9, YELLOW, BROWN)
    # 10 previous keys: a grey certificate with a dark seal
    certificate(s, 10, seal=DARK_GREY, paper=(225, 225, 225), edge=GREY)
    return s


def tool_bar():
    s = Strip(35)
    # 0 close: a door with a red arrow out
    s.rect(0, 2, 1, 9, 14, BROWN)
    s.rect(0, 3, 2, 8, 13, (200, 150, 90))
    s.line(0, 8, 8, 15, 8, RED, width=2)
    s.line(0, 12, 5, 15, 8, RED)
    s.line(0, 12, 11, 15, 8, RED)
    # 1 open: a yellow folder
    s.rect(1, 1, 4, 6, 5, BROWN)
    s.rect(1, 1, 5, 14, 13, YELLOW)
    s.frame(1, 1, 5, 14, 13, BROWN)
    # 2 create: a sheet with a green plus
    document(s, 2)
    s.rect(2, 10, 7, 11, 14, GREEN)
    s.rect(2, 7, 10, 14, 11, GREEN)
    # 3 save as: a blue diskette
    s.rect(3, 1, 1, 14, 14, BLUE)
    s.frame(3, 1, 1, 14, 14, NAVY)
    s.rect(3, 4, 2, 11, 6, PAPER)
    s.rect(3, 4, 9, 11, 14, (200, 200, 210))
    # 4 delete: a red cross
    s.line(4, 3, 3, 12, 12, RED, width=2)
    s.line(4, 12, 3, 3, 12, RED, width=2)
    # 5 print: a printer with a sheet
    s.rect(5, 4, 1, 11, 6, PAPER)
    s.frame(5, 4, 1, 11, 6, EDGE)
    s.rect(5, 1, 6, 14, 11, STEEL)
    s.rect(5, 4, 10, 11, 14, PAPER)
    s.frame(5, 4, 10, 11, 14, EDGE)
    s.put(5, 12, 8, GREEN)
    # 6 save as HTML: a sheet with a blue globe
    document(s, 6)
    s.disc(6, 11, 11, 3, SKY, ring=NAVY)
    s.line(6, 8, 11, 14, 11, NAVY)
    # 15 save certificate: a certificate with a diskette corner
    certificate(s, 15)
    s.rect(15, 0, 10, 5, 15, BLUE)
    s.rect(15, 1, 11, 4, 12, PAPER)
    # 34 save request: a request sheet with a diskette corner
    document(s, 34)
    for x, y in ((7, 4), (8, 3), (9, 3), (10, 4), (10, 5), (9, 6), (8, 7), (8, 9)):
        s.put(34, x, y, BLUE)
    s.rect(34, 0, 10, 5, 15, BLUE)
    s.rect(34, 1, 11, 4, 12, PAPER)
    return s


if __name__ == "__main__":
    page_control().png("BMP_RootCaMainPageControl.png", muted=False)
    bar = tool_bar()
    bar.png("BMP_RootCaMainToolBar.png", muted=False)
    bar.png("BMP_RootCaMainToolBar_bl.png", muted=True)
