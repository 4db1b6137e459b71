#!/usr/bin/env python3
"""Writes the text that word_count.tav, .py and .lua count: about 5 MB of words separated
by single spaces, drawn with a skewed frequency from a vocabulary of 20000 words.

usage: gen_word_count.py OUT-DIR     writes OUT-DIR/data/word_count.txt

The text is the same on every run (fixed seed); an existing file is kept.
"""
import os
import random
import sys

out = os.path.join(sys.argv[1], "data")
os.makedirs(out, exist_ok=True)
path = os.path.join(out, "word_count.txt")
if not os.path.exists(path):
    rng = random.Random(20)
    letters = "abcdefghijklmnopqrstuvwxyz"
    vocabulary = ["".join(rng.choice(letters) for _ in range(rng.randrange(2, 10)))
                  for _ in range(20000)]
    words = []
    size = 0
    while size < 5 * 1024 * 1024:
        w = vocabulary[min(int(rng.paretovariate(0.6)) - 1, len(vocabulary) - 1)]
        words.append(w)
        size += len(w) + 1
    with open(path, "w") as f:
        f.write(" ".join(words))
