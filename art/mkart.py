#!/usr/bin/env python3
"""Builds icons (.ico), cursors (.cur) and bitmaps (.bmp) from text pixel maps.

A source file holds a palette and one or more images of equal width:

    # comment
    hotspot 5 5          (cursors only)
    color . none         (transparent; in a .bmp it is drawn as magenta FF00FF)
    color K 000000
    color Y FFFF00
    depth 4              (.bmp only: 16-colour bitmap with a colour table,
                          palette in the order given; default 24-bit)
    image
    ..KK..
    .KYYK.
    image
    ...

An .ico or .cur gets one image per 'image' block (each square); a .bmp puts
the blocks side by side, left to right, as an image strip.

usage: mkart.py SOURCE.txt OUTPUT.{ico,cur,bmp}
"""
import struct
import sys


def parse(path):
    colors, images, hotspot = {}, [], (0, 0)
    global depth
    depth = 24
    with open(path, encoding="ascii") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            words = line.split()
            if words[0] == "color":
                colors[words[1]] = None if words[2] == "none" else int(words[2], 16)
            elif words[0] == "depth":
                depth = int(words[1])
            elif words[0] == "hotspot":
                hotspot = (int(words[1]), int(words[2]))
            elif words[0] == "image":
                images.append([])
            else:
                images[-1].append(line.strip())
    for img in images:
        width = len(img[0])
        for row in img:
            if len(row) != width:
                sys.exit(f"{path}: rows of unequal width")
            for ch in row:
                if ch not in colors:
                    sys.exit(f"{path}: colour {ch!r} is not in the palette")
    return colors, images, hotspot


def dib(colors, img):
    """32-bit BGRA DIB with its AND mask, as stored inside .ico and .cur."""
    h, w = len(img), len(img[0])
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    mask_stride = ((w + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(img):
        bits = bytearray(mask_stride)
        for x, ch in enumerate(row):
            c = colors[ch]
            if c is None:
                xor += b"\0\0\0\0"
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                xor += bytes((c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0xFF))
        mask += bits
    return header + bytes(xor) + bytes(mask)


def icon_file(colors, images, hotspot, kind):
    out = struct.pack("<HHH", 0, kind, len(images))
    blobs, offset = [], 6 + 16 * len(images)
    for img in images:
        h, w = len(img), len(img[0])
        blob = dib(colors, img)
        a, b = (1, 32) if kind == 1 else hotspot
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, a, b, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b"".join(blobs)


def bmp4_file(colors, rows):
    """16-colour bitmap; its colour table lets the loader swap the background."""
    names = list(colors)
    if len(names) > 16:
        sys.exit("depth 4 takes at most 16 colours")
    h, w = len(rows), len(rows[0])
    table = b""
    for n in names:
        c = 0xFF00FF if colors[n] is None else colors[n]
        table += bytes((c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0))
    table += bytes(4 * (16 - len(names)))
    stride = ((w + 7) // 8) * 4
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, ch in enumerate(row):
            line[x // 2] |= names.index(ch) << (0 if x % 2 else 4)
        pixels += line
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    off = 14 + len(info) + len(table)
    head = struct.pack("<2sIHHI", b"BM", off + len(pixels), 0, 0, off)
    return head + info + table + bytes(pixels)


def bmp_file(colors, images):
    h = len(images[0])
    rows = ["".join(img[y] for img in images) for y in range(h)]
    if depth == 4:
        return bmp4_file(colors, rows)
    w = len(rows[0])
    stride = (w * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for ch in row:
            c = colors[ch]
            c = 0xFF00FF if c is None else c
            line += bytes((c & 0xFF, (c >> 8) & 0xFF, c >> 16))
        pixels += line + bytes(stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return head + info + bytes(pixels)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    src, dst = sys.argv[1], sys.argv[2]
    colors, images, hotspot = parse(src)
    if not images:
        sys.exit(f"{src}: no image")
    if dst.lower().endswith(".ico"):
        data = icon_file(colors, images, hotspot, 1)
    elif dst.lower().endswith(".cur"):
        data = icon_file(colors, images, hotspot, 2)
    elif dst.lower().endswith(".bmp"):
        data = bmp_file(colors, images)
    else:
        sys.exit("output must end in .ico, .cur or .bmp")
    with open(dst, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
