# Build a 10 MB string by appending short pieces.
parts = []
for _ in range(1000000):
    parts.append("0123456789")
s = "".join(parts)
print(len(s))
