#!/usr/bin/env bash
# Times the interpreter against other interpreters doing the same work, with hyperfine.
#
#   bench/run.sh            every benchmark
#   bench/run.sh startup    only the named ones
#
# A benchmark NAME is the file bench/NAME.tav plus its peers in other languages:
# NAME.py (python3), NAME.lua (lua5.4), NAME.pl (perl), NAME.tcl (tclsh8.6), NAME.wish
# (wish8.6, the Tk shell); peers whose
# file or interpreter is missing are left out. `startup` is built in: an empty program in
# each language, which measures start-up (for us: boot of the whole script library).
# A benchmark that reads generated data has bench/gen_NAME.py, run once with the output
# directory (build/bench) as its argument before the timings.
# Benchmarks named view_* open windows: without a DISPLAY they run on a private Xvfb.
# The Debian interpreters are called by full path, never through a version manager.
# The interpreter timed is a profile-guided build in build-pgo/. Edited functions lose
# their profile counts in an incremental build: compare speed on a fresh build-pgo/ so
# that the profile matches the code being measured.
# Results: build/bench/NAME.md (hyperfine's table) and the ratios printed at the end,
# our mean time divided by each peer's (below 1 means we are faster).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/setup.sh >&2
# TAVOK_BIN times another build of the interpreter (say, an older one) instead of ours.
if [[ -n ${TAVOK_BIN:-} ]]; then
    tavok=$TAVOK_BIN
else
    # Timings are taken on a profile-guided build of its own, apart from build/.
    TAVOK_BUILD_DIR=$root/build-pgo TAVOK_PGO=1 scripts/build.sh tavok-view >&2
    tavok=$root/build-pgo/tavok-view
fi
out=$root/build/bench
mkdir -p "$out"

# Peer interpreters by file suffix: label and full path.
declare -A peer_path=([py]=/usr/bin/python3 [lua]=/usr/bin/lua5.4 [pl]=/usr/bin/perl
                      [tcl]=/usr/bin/tclsh8.6 [wish]=/usr/bin/wish8.6)
declare -A peer_label=([py]=python3 [lua]=lua5.4 [pl]=perl [tcl]=tclsh8.6 [wish]=wish8.6)

# Commands of one benchmark, filled by collect_commands: parallel arrays of names and
# command lines; the first is always ours.
names=()
commands=()

collect_commands() {
    local bench=$1
    names=(tavok-view)
    commands=()
    if [[ $bench == startup ]]; then
        commands+=("$tavok --do \"\"")
        for suffix in py lua pl tcl; do
            [[ -x ${peer_path[$suffix]} ]] || continue
            names+=("${peer_label[$suffix]}")
            case $suffix in
                py) commands+=("${peer_path[py]} -c pass") ;;
                tcl) commands+=("${peer_path[tcl]} /dev/null") ;;
                *) commands+=("${peer_path[$suffix]} -e \"\"") ;;
            esac
        done
        return
    fi
    commands+=("$tavok bench/$bench.tav")
    for suffix in py lua pl tcl wish; do
        [[ -f bench/$bench.$suffix && -x ${peer_path[$suffix]} ]] || continue
        names+=("${peer_label[$suffix]}")
        commands+=("${peer_path[$suffix]} bench/$bench.$suffix")
    done
}

benches=("$@")
if ((${#benches[@]} == 0)); then
    benches=(startup)
    for f in bench/*.tav; do
        [[ -e $f ]] && benches+=("$(basename "$f" .tav)")
    done
fi

# A private X server for the window benchmarks, when there is no display.
start_display() {
    [[ -n ${DISPLAY:-} ]] && return
    Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$out/xvfb.display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 50); do [[ -s $out/xvfb.display ]] && break; sleep 0.1; done
    export DISPLAY=:$(head -1 "$out/xvfb.display")
    trap 'kill $xvfb_pid 2>/dev/null' EXIT
}

summary=()
for bench in "${benches[@]}"; do
    [[ $bench == view_* ]] && start_display
    if [[ $bench != startup && ! -f bench/$bench.tav ]]; then
        echo "bench: no bench/$bench.tav" >&2
        exit 1
    fi
    if [[ -f bench/gen_$bench.py ]]; then
        /usr/bin/python3 "bench/gen_$bench.py" "$out"
    fi
    collect_commands "$bench"
    args=(--warmup 1 -N --export-markdown "$out/$bench.md" --export-json "$out/$bench.json")
    for i in "${!names[@]}"; do
        args+=(--command-name "${names[$i]}" "${commands[$i]}")
    done
    echo "== $bench" >&2
    hyperfine "${args[@]}" >&2
    summary+=("$(/usr/bin/python3 - "$bench" "$out/$bench.json" <<'PY'
import json, sys
bench, path = sys.argv[1], sys.argv[2]
results = json.load(open(path))["results"]
ours = results[0]["mean"]
parts = [f"{r['command']} {ours / r['mean']:.2f}x" for r in results[1:]]
print(f"{bench}: tavok-view / " + (", ".join(parts) if parts else "no peers"))
PY
)")
done

echo
echo "Time ratios (our mean time / peer's mean time):"
printf '  %s\n' "${summary[@]}"
