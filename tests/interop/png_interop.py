#!/usr/bin/env python3
"""PNG files between the interpreter and other programs.

Usage: png_interop.py TAVOK-EXECUTABLE

1. An image saved by the interpreter is read back here with zlib and struct alone: the
   signature, every chunk's CRC, the header fields and each raw scan line must be exactly
   what the image holds (colour, then 255 minus its transparency). When Pillow is
   installed, it must read the same pixels.
2. PNG files written here in the forms other programs use (every row filter, palettes
   with transparency, grey, 16-bit samples, interlacing) must load in the interpreter as
   the same pixels.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(exe, code, cwd):
    done = subprocess.run([exe, "--do", code], cwd=cwd, capture_output=True, text=True,
                          timeout=60)
    if done.returncode != 0:
        failures.append(f"interpreter failed: {done.stderr.strip()}")
        return []
    return done.stdout.splitlines()[1:]  # the banner line first


def chunks(data):
    at = 8
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        yield kind, body, crc, zlib.crc32(kind + body)
        at += 12 + length


def saved_by_interpreter(exe, work):
    # 5x3 pixels: every colour and transparency byte differs.
    pixels = [((x * 50) % 256, (y * 80 + x) % 256, (x * y * 17) % 256, (x * 40 + y * 7) % 256)
              for y in range(3) for x in range(5)]
    pokes = " ".join(f"poke img {i + 1} {r}.{g}.{b}.{a}" for i, (r, g, b, a) in enumerate(pixels))
    run(exe, f"img: make image! 5x3 {pokes} save %out.png img", work)
    path = os.path.join(work, "out.png")
    if not os.path.exists(path):
        failures.append("save wrote no out.png")
        return
    data = open(path, "rb").read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "signature")
    found = list(chunks(data))
    check([k for k, *_ in found] == [b"IHDR", b"IDAT", b"IEND"], "chunk order")
    for kind, _, crc, computed in found:
        check(crc == computed, f"CRC of {kind!r}")
    ihdr = found[0][1]
    check(struct.unpack(">IIBBBBB", ihdr) == (5, 3, 8, 6, 0, 0, 0), f"IHDR {ihdr.hex()}")
    raw = zlib.decompress(found[1][1])
    expected = b"".join(
        b"\x00" + b"".join(bytes((r, g, b, 255 - a)) for r, g, b, a in pixels[y * 5:y * 5 + 5])
        for y in range(3))
    check(raw == expected, "raw scan lines")
    try:
        from PIL import Image
    except ImportError:
        return
    with Image.open(path) as im:
        check(im.mode == "RGBA" and im.size == (5, 3), f"Pillow sees {im.mode} {im.size}")
        got = list(im.getdata())
        want = [(r, g, b, 255 - a) for r, g, b, a in pixels]
        check(got == want, "Pillow reads other pixels")


def png(width, height, depth, colour, rows, extra=b"", interlace=0, filters=None):
    """A PNG from raw rows (bytes without filter bytes), each row filtered as asked."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bpp = max(1, channels * depth // 8)
    out = b""
    prev = bytes(len(rows[0])) if rows else b""
    for i, row in enumerate(rows):
        kind = filters[i % len(filters)] if filters else 0
        line = bytearray()
        for j, v in enumerate(row):
            a = row[j - bpp] if j >= bpp else 0
            b = prev[j] if j < len(prev) else 0
            c = prev[j - bpp] if bpp <= j < len(prev) + bpp else 0
            if kind == 0:
                p = 0
            elif kind == 1:
                p = a
            elif kind == 2:
                p = b
            elif kind == 3:
                p = (a + b) // 2
            else:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            line.append((v - p) % 256)
        out += bytes([kind]) + bytes(line)
        prev = row
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(out)) + chunk(b"IEND", b""))


def adam7_rows(pixel_rows, width, height):
    """Raw rows of the seven interlace passes, for one byte per channel RGB pixels."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4),
              (1, 0, 2, 2), (0, 1, 1, 2)]
    rows = []
    for x0, y0, dx, dy in passes:
        for y in range(y0, height, dy):
            row = b"".join(pixel_rows[y][x * 3:x * 3 + 3] for x in range(x0, width, dx))
            if row:
                rows.append(row)
    return rows


def loaded_by_interpreter(exe, work):
    cases = []
    rgb_rows = [bytes(((x * 20 + y) % 256, (255 - x * 9) % 256, (y * 30 + 3) % 256)[k]
                      for x in range(9) for k in range(3)) for y in range(6)]
    rgb_pixels = [tuple(rgb_rows[y][x * 3:x * 3 + 3]) + (0,) for y in range(6) for x in range(9)]
    cases.append(("filters.png", png(9, 6, 8, 2, rgb_rows, filters=[0, 1, 2, 3, 4, 4]),
                  rgb_pixels))
    palette = bytes((255, 0, 0, 0, 255, 0, 0, 0, 255))
    trns = bytes((255, 128, 0))
    index_rows = [bytes((0, 1, 2, 1)), bytes((2, 2, 0, 0))]
    opacity = {0: 255, 1: 128, 2: 0}
    colours = {0: (255, 0, 0), 1: (0, 255, 0), 2: (0, 0, 255)}
    palette_pixels = []
    for row in index_rows:
        for i in row:
            o = opacity[i]
            palette_pixels.append((0, 0, 0, 255) if o == 0 else colours[i] + (255 - o,))
    extra = (struct.pack(">I", 9) + b"PLTE" + palette + struct.pack(">I", zlib.crc32(b"PLTE" + palette)) +
             struct.pack(">I", 3) + b"tRNS" + trns + struct.pack(">I", zlib.crc32(b"tRNS" + trns)))
    cases.append(("palette.png", png(4, 2, 8, 3, index_rows, extra=extra), palette_pixels))
    grey16 = [bytes((0x12, 0x34, 0xfe, 0xdc, 0x00, 0xff))]
    cases.append(("grey16.png", png(3, 1, 16, 0, grey16, filters=[1]),
                  [(0x12, 0x12, 0x12, 0), (0xfe, 0xfe, 0xfe, 0), (0, 0, 0, 0)]))
    cases.append(("interlaced.png", png(9, 6, 8, 2, adam7_rows(rgb_rows, 9, 6), interlace=1),
                  rgb_pixels))
    for name, data, pixels in cases:
        open(os.path.join(work, name), "wb").write(data)
        lines = run(exe, f"img: load %{name} print img/size "
                         "repeat i length? img [print pick img i]", work)
        if not lines:
            continue
        got = [tuple(int(v) for v in line.split(".")) for line in lines[1:]]
        check(got == pixels, f"{name}: pixels {got[:4]}... expected {pixels[:4]}...")


def main():
    exe = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        saved_by_interpreter(exe, work)
        loaded_by_interpreter(exe, work)
    for f in failures:
        print("FAIL:", f)
    print(f"png interop: {'failed' if failures else 'ok'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
