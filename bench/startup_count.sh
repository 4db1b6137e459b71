#!/usr/bin/env bash
# Start-up measured in instructions, which a shared, noisy machine cannot disturb: the
# whole process of an empty program under callgrind, ours against `perl -e 1`, and how
# our count grows when the library grows (a generated module of definitions, as a bigger
# library would be).
#
#   bench/startup_count.sh [interpreter]    (default: build/tavok-view)
#
# Starts map the image of the booted heap written beside the interpreter; the boot from
# the texts (T2_NO_IMAGE=1) is counted too. The library grows two ways: loaded at every
# start through T2_EXTRA_MODULE, and written into an image (a copy of the interpreter
# with its own image made with the module), which is how the boot texts grow.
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
texts=$(T2_NO_IMAGE=1 count "$tavok" -q --do "")
perl=$(count /usr/bin/perl -e 1)
grown=$(T2_EXTRA_MODULE=$work/extra.tav count "$tavok" -q --do "")
# A copy of the interpreter whose image holds the extra library.
mkdir "$work/bin"
cp "$tavok" "$work/bin/tavok-view"
T2_EXTRA_MODULE=$work/extra.tav T2_WRITE_IMAGE=$work/bin/tavok-view.image \
    "$work/bin/tavok-view" 2>/dev/null
in_image=$(count "$work/bin/tavok-view" -q --do "")
kb() { echo $(($(stat -c %s "$1") / 1024)); }
image=$(dirname "$tavok")/tavok-view.image

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "tavok-view --do \"\":          $ours instructions (image of $(kb "$image") KB)"
echo "  booting from the texts:     $texts instructions"
echo "perl -e 1:                    $perl instructions"
echo "ratio:                        $(ratio "$ours" "$perl") ($(ratio "$texts" "$perl") from the texts)"
echo "with ${extra_kb} KB more library loaded at start: $grown instructions" \
    "($(((grown - ours) / extra_kb)) per KB)"
echo "with ${extra_kb} KB more library in the image:    $in_image instructions" \
    "($(((in_image - ours) / extra_kb)) per KB; image of $(kb "$work/bin/tavok-view.image") KB)"
