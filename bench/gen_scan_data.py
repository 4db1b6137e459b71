#!/usr/bin/env python3
"""Writes the same data twice: as source text for the scanner (NAME.tav) and as JSON
(NAME.json). The data is nested blocks (arrays) of integers, decimals, strings, words and
dates; JSON has no words or dates, so those become strings there.

usage: gen_scan_data.py OUT_DIR [SIZE_MB]
"""
import json
import os
import random
import sys

WORDS = ["alpha", "beta", "gamma", "delta", "name", "id", "score", "when", "items", "tags"]


def item(rng, depth):
    kind = rng.randrange(7 if depth < 4 else 5)
    if kind == 0:
        n = rng.randrange(100000)
        return str(n), n
    if kind == 1:
        d = rng.randrange(100000) / 100
        return repr(d), d
    if kind == 2:
        s = "text %d and more" % rng.randrange(1000)
        return '"%s"' % s, s
    if kind == 3:
        w = rng.choice(WORDS)
        return w, w
    if kind == 4:
        date = "%d-%02d-%02d" % (2000 + rng.randrange(25), 1 + rng.randrange(12),
                                 1 + rng.randrange(28))
        return date, date
    return block(rng, depth)


def block(rng, depth):
    parts = [item(rng, depth + 1) for _ in range(1 + rng.randrange(8))]
    return "[" + " ".join(p[0] for p in parts) + "]", [p[1] for p in parts]


def main():
    out_dir = sys.argv[1]
    size = int(float(sys.argv[2]) * 1024 * 1024) if len(sys.argv) > 2 else 10 * 1024 * 1024
    rng = random.Random(7)
    text, data, written = [], [], 0
    while written < size:
        t, d = block(rng, 0)
        text.append(t)
        data.append(d)
        written += len(t) + 1
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "scan_data.tav"), "w") as f:
        f.write("\n".join(text) + "\n")
    with open(os.path.join(out_dir, "scan_data.json"), "w") as f:
        f.write("[\n" + ",\n".join(json.dumps(d, separators=(",", ":")) for d in data) + "\n]\n")


if __name__ == "__main__":
    main()
