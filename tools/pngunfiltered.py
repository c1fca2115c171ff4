#!/usr/bin/env python3
"""Rewrites a PNG with the same pixels and no row filters.

    tools/pngunfiltered.py IN.png OUT.png

For an 8-bit, non-interlaced truecolour or greyscale PNG (with or without
alpha): every row is stored with filter type 0 and the whole image data
compressed with zlib's level 9; the other chunks are kept as they are. A
reader then only inflates the rows and need not undo a filter on each.
"""

import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}  # PNG colour type: samples per pixel


def chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG file")
    pos = 8
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        yield data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfiltered_rows(raw, width, height, bpp):
    stride = width * bpp
    previous = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        row = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for x in range(stride):
            a = row[x - bpp] if x >= bpp else 0
            b = previous[x]
            c = previous[x - bpp] if x >= bpp else 0
            predictor = (0, a, b, (a + b) >> 1, paeth(a, b, c))[kind]
            row[x] = (row[x] + predictor) & 0xFF
        yield bytes(row)
        previous = row


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    parts = list(chunks(open(sys.argv[1], "rb").read()))
    header = parts[0][1]
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", header)
    if depth != 8 or colour not in CHANNELS or interlace:
        sys.exit("only 8-bit, non-interlaced truecolour or greyscale PNG files")
    raw = zlib.decompress(b"".join(body for kind, body in parts if kind == b"IDAT"))
    rows = unfiltered_rows(raw, width, height, CHANNELS[colour])
    image = zlib.compress(b"".join(b"\0" + row for row in rows), 9)
    out = bytearray(b"\x89PNG\r\n\x1a\n")
    wrote_image = False
    for kind, body in parts:
        if kind == b"IDAT":
            if not wrote_image:
                out += chunk(b"IDAT", image)
                wrote_image = True
        else:
            out += chunk(kind, body)
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
