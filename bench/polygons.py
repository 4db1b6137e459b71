# Fill and stroke 10,000 anti-aliased polygons: the same work as polygons.tav, with Pillow
# (Debian's python3-pil). Pillow's polygons are not anti-aliased, so they are drawn at four
# times the size and box-filtered down, which averages 16 samples per pixel.
from PIL import Image, ImageDraw

seed = 12345


def rand(n):
    global seed
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed % n


K = 4
big = Image.new("RGB", (1000 * K, 1000 * K), (0, 0, 0))
draw = ImageDraw.Draw(big)
for _ in range(10000):
    cx = rand(1000)
    cy = rand(1000)
    fill = (rand(256), rand(256), rand(256))
    edge = (rand(128), rand(128), rand(128))
    points = []
    for _ in range(5):
        x = cx + rand(61) - 30
        y = cy + rand(61) - 30
        points.append(((x + 0.5) * K, (y + 0.5) * K))
    draw.polygon(points, fill=fill)
    # The outline as a closed wide line: polygon(width=...) builds a mask of the whole
    # image for every call, which would time Pillow's slow path rather than its drawing.
    draw.line(points + [points[0]], fill=edge, width=2 * K)

img = big.resize((1000, 1000), Image.BOX)
print(img.getpixel((0, 0)), img.getpixel((499, 500)), img.getpixel((999, 999)))
