# Word count with a dict: the same text and counts as word_count.tav.
import os

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "bench", "data",
                    "word_count.txt")
with open(path) as f:
    text = f.read()
counts = {}
total = 0
for word in text.split(" "):
    counts[word] = counts.get(word, 0) + 1
    total += 1
print(total)
print(len(counts))
