#!/usr/bin/env bash
# Start-up measured in instructions, which a shared, noisy machine cannot disturb: the
# whole process of an empty program under callgrind, ours against `perl -e 1`, and how
# our count grows when the library grows (a generated module of definitions loaded
# through T2_EXTRA_MODULE, as a bigger library would be).
#
#   bench/startup_count.sh [interpreter]    (default: build/tavok-view)
#
# Prints each count, our ratio to perl's, and the instructions each extra kilobyte of
# library costs. bench/run.sh startup times the same empty programs with hyperfine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tavok=${1:-$root/build/tavok-view}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions of one whole process, from callgrind's summary line.
count() {
    valgrind --tool=callgrind --callgrind-out-file="$work/out" "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
    rm -f "$work/out"
}

# About 100 KB of library: functions, objects and blocks of the kinds the boot texts hold.
for i in $(seq 1 250); do
    cat <<EOF
dummy-func-$i: func [
    "A generated function, doc string and all."
    value [integer! string!] "what to work on"
    /twice "do it twice"
    /local result
] [
    result: either string? value [join value "-$i"] [value + $i]
    if twice [result: either string? result [join result result] [result * 2]]
    result
]
dummy-object-$i: make object! [name: "item $i" size: ${i}x$i items: [a b c $i]]
EOF
done >"$work/extra.tav"
extra_kb=$(($(stat -c %s "$work/extra.tav") / 1024))

ours=$(count "$tavok" -q --do "")
perl=$(count /usr/bin/perl -e 1)
grown=$(T2_EXTRA_MODULE=$work/extra.tav count "$tavok" -q --do "")
echo "tavok-view --do \"\": $ours instructions"
echo "perl -e 1:         $perl instructions"
echo "ratio:             $(awk -v a="$ours" -v b="$perl" 'BEGIN { printf "%.2f", a / b }')"
echo "with ${extra_kb} KB more library: $grown instructions" \
    "($(((grown - ours) / extra_kb)) per KB)"
