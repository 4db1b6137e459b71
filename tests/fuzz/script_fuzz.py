#!/usr/bin/env python3
"""Runs random programs over the interpreter's functions and reports what ends badly.

    script_fuzz.py EXECUTABLE [--seconds N | --batches N] [--seed S] [--calls N] [--keep DIR]

Each program is a batch of calls, every one under `attempt`, of a function chosen from
all the global functions with arguments drawn from a pool of awkward values (limits of
the number types, empty and nested series, escapes, files, dates...) and, now and then,
the result of another call. Words that leave the process, touch files outside the work
folder, wait for input, a window or the network, or change the process are left out.
A batch must end by itself within the time limit, with exit code 0 and nothing from a
sanitizer on standard error; any other end is a finding, kept with the program that
made it. Loops are capped with T2_LOOP_LIMIT so that a batch finishes.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = set("""
quit halt q write save delete rm rename make-dir delete-dir change-dir cd launch run browse
call open close wait forever do-events view show unview hide alert request-file
local-request-file ask input confirm more echo free secure set-env routine do-thru
read-io write-io update query access-os set-browser-path do-browser set-modes create-link
recycle trace init-view-system insert-event-func do-boot list-dir ls what help source ?
in-dir send read-thru load-thru install view? layout stylize inform flash break return
exit catch throw do-events dispatch
""".split())

POOL = [
    "0", "1", "-1", "2", "3", "7", "255", "256", "-256", "65536", "2147483647",
    "-2147483648", "4294967296", "9223372036854775807", "-9223372036854775807",
    "(-9223372036854775807 - 1)", "0.0", "-0.0", "1.5", "-2.5", "1e308", "-1e308",
    "1e-308", "(1e308 * 10)", "((1e308 * 10) - (1e308 * 10))",
    '#"a"', '#"^@"', '#"^(FF)"', '""', '"abc"', '"a^^b"', "{multi^/line}", '"  pad  "',
    '(head insert/dup copy "" "x" 1000)', "[]", "[a b c]", "[1 2 3]", "[[1 2] [3 4]]",
    "[a: 1 b: 2]", "(to-paren [1 + 2])", "[[[[[]]]]]", "(skip [1 2 3 4] 3)",
    '(tail "abcd")', '(skip "abcd" 2)', "#{}", "#{00FF10}", "#{DEADBEEF}", "%a.txt",
    '%"with space.txt"', "%dir/", "%.", "%..", "%/", "http://127.0.0.1:9/x", "a@b.c",
    "<tag>", "#issue", "$1.50", "-$3.00", "1.2.3", "255.255.255.0", "1x2", "-3x0",
    "10:30", "-1:00", "0:00:00.5", "1-Jan-2000", "29-Feb-2024/12:00+2:00", "31-Dec-9999",
    "true", "false", "none", "'word", "'set:", "/ref", "'a/b", "integer!", "string!",
    "block!", "none!", "datatype!", '(make bitset! "abc")', '(charset "xyz")',
    '(make object! [a: 1 b: "x"])', "(context [])", "(make image! 2x2)",
    "(make image! 0x0)", "(func [x] [x])", "(does [1])", '(make error! "oops")',
    "(array 3)", "(array/initial 2 0)", '(copy "mutable")', "(copy [m u t])",
]


def pool_values():
    return list(POOL)


def function_words(exe):
    code = ('foreach w words-of system/words [if all [value? w any-function? get w] '
            '[print [w]]]')
    out = subprocess.run([exe, "-q", "--do", code], capture_output=True, text=True,
                         timeout=60, env=dict(os.environ, T2_SKIP_VIEW="1")).stdout
    return [w for w in out.split() if w not in SKIP and "/" not in w]


def expression(rng, words, values, depth=0):
    word = rng.choice(words)
    args = []
    for _ in range(rng.randint(0, 4)):
        if depth < 2 and rng.random() < 0.15:
            args.append("(" + expression(rng, words, values, depth + 1) + " )")
        else:
            args.append(rng.choice(values))
    return " ".join([word] + args)


def batch(rng, words, values, calls):
    lines = ["TAVOK []"]
    for _ in range(calls):
        # The blank before "]" keeps a last "<" a word rather than the start of a tag.
        lines.append("attempt [" + expression(rng, words, values) + " ]")
    lines.append('print "batch done"')
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("exe")
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--batches", type=int, default=0,
                    help="run exactly this many batches (the same programs for a seed)")
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--calls", type=int, default=200)
    ap.add_argument("--timeout", type=float, default=30)
    ap.add_argument("--keep", default="fuzz-findings")
    opts = ap.parse_args()
    rng = random.Random(opts.seed)
    exe = os.path.abspath(opts.exe)
    words, values = function_words(exe), pool_values()
    print(f"seed {opts.seed}: {len(words)} functions, {len(values)} values", flush=True)
    findings, runs, end = 0, 0, time.time() + opts.seconds
    env = dict(os.environ, T2_SKIP_VIEW="1", T2_LOOP_LIMIT="1000")
    env.pop("T2_EXTRA_MODULE", None)
    while (runs < opts.batches) if opts.batches else (time.time() < end):
        work = tempfile.mkdtemp(prefix="tavok-fuzz-")
        script = os.path.join(work, "batch.tav")
        with open(script, "w") as f:
            f.write(batch(rng, words, values, opts.calls))
        runs += 1
        try:
            p = subprocess.run([exe, "-q", script], cwd=work, capture_output=True,
                               timeout=opts.timeout, env=env, stdin=subprocess.DEVNULL)
            bad = None
            if p.returncode != 0:
                bad = f"exit code {p.returncode}"
            elif b"batch done" not in p.stdout:
                bad = "the batch did not finish"
            elif b"Sanitizer" in p.stderr or b"runtime error" in p.stderr:
                bad = "sanitizer report"
            detail = p.stderr[-2000:]
        except subprocess.TimeoutExpired as e:
            bad, detail = "hang", (e.stderr or b"")[-2000:]
        if bad:
            findings += 1
            os.makedirs(opts.keep, exist_ok=True)
            kept = os.path.join(opts.keep, f"finding-{opts.seed}-{runs}.tav")
            shutil.copy(script, kept)
            print(f"FINDING {bad}: {kept}\n{detail.decode(errors='replace')}", flush=True)
        shutil.rmtree(work, ignore_errors=True)
    print(f"{runs} batches of {opts.calls} calls, {findings} findings", flush=True)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
