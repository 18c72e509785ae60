#!/usr/bin/env python3
"""Draws the program's icon (icon group 1 of VelmoraSetup.exe) from the UI
kit's own Activity mark: the mark in the accent colour on a dark rounded
square, in ten sizes from 16 to 256 pixels, written as one .ico file.

Sizes below 256 are stored as 32-bit DIBs (with their AND mask), 256 as PNG,
as Windows expects. Python standard library only; run it again only when the
mark or the colours change, and commit its output:

    tools/app_icon/make_app_icon.py src/kit/icon_documents.cpp resources/velmora.ico
"""
import math
import re
import struct
import sys
import zlib

SIZES = [16, 20, 24, 32, 40, 48, 64, 96, 128, 256]
BACKGROUND = (0x1A, 0x1F, 0x28)  # BG_WINDOW
ACCENT = (0x3C, 0xC8, 0xE6)      # ACCENT


def activity_document(source):
    """The last (largest-grid) SVG document of the activity icon in the kit's source."""
    docs = []
    for m in re.finditer(r'//\s*activity\s*\n((?:\s*".*"\s*\n?)+?)\s*[,;]', source):
        text = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(1)))
        docs.append(text.replace('\\"', '"').replace("\\r\\n", "\n"))
    if not docs:
        sys.exit("no activity document found")
    return docs[-1]


def parse(doc):
    vb = [float(v) for v in re.search(r'viewBox="([^"]+)"', doc).group(1).split()]
    tx, ty = 0.0, 0.0
    t = re.search(r'translate\(([-\d.]+)[ ,]+([-\d.]+)\)', doc)
    if t:
        tx, ty = float(t.group(1)), float(t.group(2))
    width = float(re.search(r'stroke-width="([\d.]+)"', doc).group(1))
    lines = []
    for d in re.findall(r'<path d="([^"]+)"', doc):
        tokens = re.findall(r'[MLCZ]|-?[\d.]+', d)
        i, pen, start, poly = 0, None, None, []
        while i < len(tokens):
            cmd = tokens[i]; i += 1
            if cmd == "M":
                if len(poly) > 1:
                    lines.append(poly)
                pen = (float(tokens[i]) + tx, float(tokens[i + 1]) + ty); i += 2
                start, poly = pen, [pen]
            elif cmd == "L":
                pen = (float(tokens[i]) + tx, float(tokens[i + 1]) + ty); i += 2
                poly.append(pen)
            elif cmd == "C":
                p = [(float(tokens[i + k]) + tx, float(tokens[i + k + 1]) + ty) for k in (0, 2, 4)]; i += 6
                for s in range(1, 17):
                    u = s / 16
                    a, b, c, e = (1 - u) ** 3, 3 * u * (1 - u) ** 2, 3 * u * u * (1 - u), u ** 3
                    poly.append((a * pen[0] + b * p[0][0] + c * p[1][0] + e * p[2][0],
                                 a * pen[1] + b * p[0][1] + c * p[1][1] + e * p[2][1]))
                pen = p[2]
            elif cmd == "Z":
                poly.append(start); pen = start
        if len(poly) > 1:
            lines.append(poly)
    return vb, width, lines


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    u = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    qx, qy = ax + u * dx - px, ay + u * dy - py
    return math.sqrt(qx * qx + qy * qy)


def render(size, vb, stroke, lines):
    """RGBA rows, top to bottom."""
    margin = size * 0.16
    scale = (size - 2 * margin) / vb[2]
    half = max(stroke * scale * 1.15, 0.75 if size < 32 else 1.0) / 2
    segs = []
    for poly in lines:
        pts = [((x - vb[0]) * scale + margin, (y - vb[1]) * scale + margin) for x, y in poly]
        segs += [(a[0], a[1], b[0], b[1]) for a, b in zip(pts, pts[1:])]
    radius = size * 0.22
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            cx, cy = x + 0.5, y + 0.5
            # Rounded square: signed distance to its edge.
            qx = max(abs(cx - size / 2) - (size / 2 - radius), 0.0)
            qy = max(abs(cy - size / 2) - (size / 2 - radius), 0.0)
            outside = math.hypot(qx, qy) - radius
            alpha = max(0.0, min(1.0, 0.5 - outside))
            d = min(segment_distance(cx, cy, *s) for s in segs)
            cover = max(0.0, min(1.0, half - d + 0.5))
            rgb = [round(BACKGROUND[k] + (ACCENT[k] - BACKGROUND[k]) * cover) for k in range(3)]
            row += bytes(rgb) + bytes([round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    raw = b"".join(b"\0" + r for r in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(size, rows):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(b for i in range(0, len(r), 4) for b in (r[i + 2], r[i + 1], r[i], r[i + 3]))
                      for r in reversed(rows))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for r in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            if r[x * 4 + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    vb, stroke, lines = parse(activity_document(open(sys.argv[1], encoding="utf-8").read()))
    images = []
    for size in SIZES:
        rows = render(size, vb, stroke, lines)
        images.append((size, png(size, rows) if size >= 256 else dib(size, rows)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(sys.argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
