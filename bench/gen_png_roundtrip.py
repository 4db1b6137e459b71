#!/usr/bin/env python3
"""Writes the picture that png_roundtrip.tav and png_roundtrip.py read: a 4000x3000 RGBA
PNG with smooth gradients under film-like noise, about what a photograph gives a PNG coder.

    gen_png_roundtrip.py OUT-DIR     writes OUT-DIR/data/photo.png

Needs Pillow (Debian python3-pil). The picture is the same on every run (its noise comes
from a seeded generator); an existing file newer than this script is kept.
"""
import os
import random
import sys

from PIL import Image, ImageChops

W, H = 4000, 3000


def main():
    out = os.path.join(sys.argv[1], "data")
    os.makedirs(out, exist_ok=True)
    path = os.path.join(out, "photo.png")
    if os.path.exists(path) and os.path.getmtime(path) > os.path.getmtime(__file__):
        return
    down = Image.linear_gradient("L").resize((W, H))
    across = Image.linear_gradient("L").rotate(90).resize((W, H))
    rng = random.Random(2024)
    noise = [Image.frombytes("L", (W, H), rng.randbytes(W * H)) for _ in range(3)]
    red = Image.blend(down, noise[0], 0.12)
    green = Image.blend(across, noise[1], 0.12)
    blue = Image.blend(ImageChops.multiply(down, across), noise[2], 0.12)
    alpha = Image.new("L", (W, H), 255)
    Image.merge("RGBA", (red, green, blue, alpha)).save(path, compress_level=6)


if __name__ == "__main__":
    main()
