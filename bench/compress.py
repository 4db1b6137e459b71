# Compress and decompress 20 MB of text: the same work as compress.tav (zlib level 6 plus
# the 4-byte little-endian length the interpreter appends).
import struct
import zlib

chunk = "".join(f"line {i} value {i * 7919 % 10007}\n" for i in range(1, 2001)).encode()
text = chunk
while len(text) < 20971520:
    text = text + text
text = text[:20971520]

packed = zlib.compress(text, 6) + struct.pack("<I", len(text))
print(len(packed))
print(str(zlib.decompress(packed[:-4]) == text).lower())
