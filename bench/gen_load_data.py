#!/usr/bin/env python3
"""Writes the data that load_data.tav and load_data.py read: about 10 MB of nested
records (numbers, strings, words, dates) as source text, and the same records as JSON.

    gen_load_data.py OUT-DIR     writes OUT-DIR/data/load_data.txt and .../load_data.json

The data is the same on every run (fixed seed); existing files newer than this script are
kept.
"""
import json
import os
import random
import sys

TARGET = 10 * 1024 * 1024
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun",
          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
WORDS = ["alpha", "beta", "gamma", "delta", "north", "south", "open", "closed",
         "red", "green", "blue", "draft", "final", "urgent", "later"]
NAMES = ["Ada", "Grace", "Alan", "Edsger", "Barbara", "Donald", "Frances", "Ken",
         "Niklaus", "Radia", "John", "Margaret"]


def text_string(s):
    return '"' + s.replace("^", "^^").replace('"', '^"') + '"'


def text_of(v):
    kind = v[0]
    if kind == "int":
        return str(v[1])
    if kind == "dec":
        return repr(v[1])
    if kind == "str":
        return text_string(v[1])
    if kind == "word":
        return v[1]
    if kind == "date":
        y, m, d, t = v[1]
        s = f"{d}-{MONTHS[m - 1]}-{y}"
        return s + (f"/{t[0]}:{t[1]:02d}:{t[2]:02d}" if t else "")
    return "[" + " ".join(text_of(x) for x in v[1]) + "]"


def json_of(v):
    kind = v[0]
    if kind == "date":
        y, m, d, t = v[1]
        s = f"{y:04d}-{m:02d}-{d:02d}"
        return s + (f"T{t[0]:02d}:{t[1]:02d}:{t[2]:02d}" if t else "")
    if kind == "block":
        return [json_of(x) for x in v[1]]
    return v[1]


def record(rng, n):
    def date():
        t = (rng.randrange(24), rng.randrange(60), rng.randrange(60)) if rng.random() < 0.3 else None
        return ("date", (rng.randrange(1990, 2030), rng.randrange(1, 13), rng.randrange(1, 29), t))

    name = f"{rng.choice(NAMES)} {rng.choice(NAMES)}son"
    if rng.random() < 0.1:
        name += ' "the second"'
    return ("block", [
        ("word", "id"), ("int", n),
        ("word", "name"), ("str", name),
        ("word", "tags"), ("block", [("word", rng.choice(WORDS)) for _ in range(rng.randrange(1, 5))]),
        ("word", "score"), ("dec", round(rng.uniform(-1000, 1000), 2)),
        ("word", "when"), date(),
        ("word", "counts"), ("block", [("int", rng.randrange(-100000, 100000)) for _ in range(6)]),
        ("word", "nested"), ("block", [("int", rng.randrange(100)), ("block", [
            ("str", rng.choice(WORDS) * rng.randrange(1, 4)), date(), ("block", [])])]),
    ])


def main():
    out = os.path.join(sys.argv[1] if len(sys.argv) > 1 else ".", "data")
    text_path = os.path.join(out, "load_data.txt")
    json_path = os.path.join(out, "load_data.json")
    me = os.path.getmtime(__file__)
    if all(os.path.exists(p) and os.path.getmtime(p) > me for p in (text_path, json_path)):
        return
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20260110)
    records, size, n = [], 0, 0
    while size < TARGET:
        n += 1
        r = record(rng, n)
        line = text_of(r)
        size += len(line) + 1
        records.append((line, r))
    with open(text_path, "w") as f:
        f.write('TAVOK [title: "load benchmark data"]\n')
        for line, _ in records:
            f.write(line + "\n")
    with open(json_path, "w") as f:
        json.dump([json_of(r) for _, r in records], f)


if __name__ == "__main__":
    main()
