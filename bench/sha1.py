# SHA-1 of 50 MB: the same work as sha1.tav.
import hashlib

data = b"The quick brown fox jumps"  # 25 bytes
for _ in range(21):
    data = data + data  # 25 * 2^21 = 52428800 bytes
print(len(data))
print(hashlib.sha1(data).hexdigest().upper())
