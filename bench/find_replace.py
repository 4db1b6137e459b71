# find and replace over 10 MB: the same work as find_replace.tav.
text = "the quick brown fox jumps over lazy dog "  # 40 bytes
for _ in range(18):
    text = text + text  # 40 * 2^18 = 10485760 bytes
print(len(text))

count = 0
pos = text.find("lazy")
while pos >= 0:
    count += 1
    pos = text.find("lazy", pos + 4)
print(count)

text = text.replace("lazy", "idle")
print(text.find("lazy") < 0)
print(len(text))
