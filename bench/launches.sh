#!/usr/bin/env bash
# Times 200 launches of a script that ends at once against python3's subprocess.run of the
# same script. launch returns without waiting for its child, so each command's output goes
# through a pipe whose reader ends only when the last process holding it (the last child)
# has ended: both timings run until every child is done.
#
#   bench/launches.sh        (TAVOK_BIN times another build of the interpreter)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
tavok=${TAVOK_BIN:-$root/build/tavok-view}
out=$root/build/bench
mkdir -p "$out"
export TAVOK_BIN=$tavok
hyperfine --warmup 1 --runs 10 --export-json "$out/launches.json" \
    --command-name tavok-view "$tavok bench/launches.tav | cat >/dev/null" \
    --command-name python3 "/usr/bin/python3 bench/launches.py | cat >/dev/null" >&2
/usr/bin/python3 - "$out/launches.json" <<'PY'
import json, sys
ours, peer = (r["mean"] for r in json.load(open(sys.argv[1]))["results"])
print(f"launches: tavok-view / python3 {ours / peer:.2f}x (below 1 means we are faster)")
PY
