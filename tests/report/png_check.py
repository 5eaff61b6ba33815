#!/usr/bin/env python3
"""Checks a rendering of a quorin picture: the PNG is not blank, and the
places where the SVG puts the given names hold dark text on a light ground.

Usage: png_check.py PICTURE.png PICTURE.svg NAME...

Reads the PNG with the standard library only (8-bit RGB, RGBA, grey or
grey+alpha, not interlaced).  The renderer must have drawn the SVG at one
pixel per SVG unit, from its top left corner.
"""
import re
import struct
import sys
import zlib
from xml.sax.saxutils import escape


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        sys.exit(f"{path}: unsupported PNG (depth {depth}, colour type {colour}, interlace {interlace})")
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 0xFF
        rows.append(line)
        previous = line
    return width, height, channels, rows


def luminance(rows, channels, x, y):
    """Grey level of a pixel over a white ground (transparent counts as white)."""
    px = rows[y][x * channels:(x + 1) * channels]
    if channels in (1, 2):
        grey, alpha = px[0], (px[1] if channels == 2 else 255)
    else:
        grey, alpha = (299 * px[0] + 587 * px[1] + 114 * px[2]) // 1000, (px[3] if channels == 4 else 255)
    return (grey * alpha + 255 * (255 - alpha)) // 255


def check_name(png, svg, text, width, height, channels, rows, name):
    """Fails unless the text element of `name` shows as dark pixels."""
    shown = escape(name, {'"': "&quot;", "'": "&apos;"})
    found = re.search(r'<text x="([0-9.]+)" y="([0-9.]+)" text-anchor="end">' + re.escape(shown) + "</text>", text)
    if not found:
        sys.exit(f"{svg}: no text element for the name {name!r}")
    right, baseline = float(found.group(1)), float(found.group(2))
    left = max(0, int(right - 7.2 * len(name)))
    box = [(x, y) for y in range(int(baseline) - 10, int(baseline) + 2)
           for x in range(left, int(right))]
    if any(x >= width or y >= height for x, y in box):
        sys.exit(f"{png}: the name {name!r} lies outside the picture ({width}x{height})")
    dark = sum(luminance(rows, channels, x, y) < 110 for x, y in box)
    if dark < 3 * len(name):
        sys.exit(f"{png}: the name {name!r} does not show ({dark} dark pixels where it should be)")
    return dark


def main():
    png, svg, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    width, height, channels, rows = read_png(png)
    # Not blank: a fair share of pixels is drawn, in more than two shades.
    drawn, shades = 0, set()
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            level = luminance(rows, channels, x, y)
            shades.add(level // 16)
            drawn += level < 240
    share = drawn / ((height + 1) // 2 * ((width + 1) // 2))
    if share < 0.01 or len(shades) < 4:
        sys.exit(f"{png}: looks blank ({share:.2%} drawn, {len(shades)} shades)")
    # A name's text element ends at x (text-anchor end), on baseline y.
    text = open(svg, encoding="utf-8").read()
    for name in names:
        dark = check_name(png, svg, text, width, height, channels, rows, name)
        print(f"{png}: {width}x{height}, {share:.1%} drawn, name {name!r} shows ({dark} dark pixels)")


main()
