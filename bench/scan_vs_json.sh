#!/bin/sh
# Scanner throughput next to the system Python's json.loads on the same data.
# usage: bench/scan_vs_json.sh [BUILD_DIR] [SIZE_MB]   (BUILD_DIR defaults to build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
size=${2:-10}
python=/usr/bin/python3
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

"$python" "$here/gen_scan_data.py" "$data" "$size"

tav_rate=$("$build/bench/scan_bench" "$data/scan_data.tav" --benchmark_repetitions=5 \
    --benchmark_format=json 2>/dev/null |
  "$python" -c '
import json, sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type") == "iteration"]
print("%.1f" % (max(b["bytes_per_second"] for b in runs) / 1e6))')

json_rate=$("$python" - "$data/scan_data.json" <<'PY'
import json, sys, time
text = open(sys.argv[1]).read()
best = min(
    (lambda t0: (json.loads(text), time.perf_counter() - t0)[1])(time.perf_counter())
    for _ in range(5))
print("%.1f" % (len(text.encode()) / best / 1e6))
PY
)

printf 'scan_text  %8s MB/s  (%s bytes of source text)\n' "$tav_rate" "$(wc -c < "$data/scan_data.tav")"
printf 'json.loads %8s MB/s  (%s bytes of JSON, %s)\n' "$json_rate" "$(wc -c < "$data/scan_data.json")" "$("$python" --version)"
