#!/usr/bin/env bash
# Runs one script of examples/ and compares its standard output with NAME.out here.
#   run_example.sh EXECUTABLE NAME [arguments...]
# The word {tmp} in an argument stands for a fresh temporary directory.
set -uo pipefail
exe=$1
name=$2
shift 2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=()
for a in "$@"; do args+=("${a//\{tmp\}/$work}"); done
cd "$here/../../examples" || exit 2
if ! env -u T2_EXTRA_MODULE T2_SKIP_VIEW=1 "$exe" -q "$name.tav" "${args[@]}" >"$work/out" 2>"$work/err"; then
    echo "FAIL $name: exit code $?"
    cat "$work/err"
    exit 1
fi
if ! diff -u "$here/$name.out" "$work/out"; then
    echo "FAIL $name: output differs"
    cat "$work/err"
    exit 1
fi
