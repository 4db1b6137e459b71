# PNG round trip: the same work as png_roundtrip.tav with Pillow (decode the 4000x3000
# RGBA picture, encode it again at deflate level 6).
import os

from PIL import Image

data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "bench", "data")
with Image.open(os.path.join(data, "photo.png")) as image:
    image.load()
    image.save(os.path.join(data, "photo-pillow.png"), compress_level=6)
    print("%dx%d" % image.size)
