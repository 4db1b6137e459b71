#!/usr/bin/env bash
# Runs one whole-process case and compares what the process did with what the case expects.
#
#   run_cli.sh EXECUTABLE CASE-DIR NAME
#
# A case is a set of files NAME.* in CASE-DIR:
#   NAME.tav   the script; without NAME.args the command line is just this file's name
#   NAME.args  the command line, one argument per line (an empty file: no arguments);
#              {script} in a line stands for NAME.tav
#   NAME.in    standard input (default: empty)
#   NAME.env   KEY=VALUE lines added to the environment
#   NAME.out   expected standard output, the banner line dropped unless the command line
#              asks for quiet with -q or --quiet (default: not checked)
#   NAME.err   lines that must each appear, whole, in standard error
#   NAME.exit  expected exit code (default 0)
#   NAME.vmem  a limit on the process's virtual memory, in KiB (ulimit -v)
# The process runs in CASE-DIR with every T2_ variable of the caller's environment removed.
set -uo pipefail

exe=$1
dir=$2
name=$3
cd "$dir" || exit 2

args=()
if [[ -f $name.args ]]; then
    while IFS= read -r line || [[ -n $line ]]; do
        args+=("${line//\{script\}/$name.tav}")
    done <"$name.args"
else
    args=("$name.tav")
fi

env_cmd=(env)
while IFS='=' read -r var _; do
    [[ $var == T2_* ]] && env_cmd+=(-u "$var")
done < <(env)
if [[ -f $name.env ]]; then
    while IFS= read -r line || [[ -n $line ]]; do
        [[ -n $line ]] && env_cmd+=("$line")
    done <"$name.env"
fi

input=/dev/null
[[ -f $name.in ]] && input=$name.in

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

vmem=unlimited
[[ -f $name.vmem ]] && vmem=$(tr -d '[:space:]' <"$name.vmem")
(ulimit -v "$vmem" && exec "${env_cmd[@]}" "$exe" "${args[@]}") <"$input" >"$work/stdout" 2>"$work/stderr"
code=$?

failed=0
report() {
    echo "FAIL $name: $*"
    failed=1
}

expected_code=0
[[ -f $name.exit ]] && expected_code=$(tr -d '[:space:]' <"$name.exit")
[[ $code == "$expected_code" ]] || report "exit code $code, expected $expected_code"

if [[ -f $name.out ]]; then
    first=2
    for a in "${args[@]}"; do
        [[ $a == -q || $a == --quiet ]] && first=1
    done
    tail -n +$first "$work/stdout" >"$work/stdout.body"
    if ! cmp -s "$work/stdout.body" "$name.out"; then
        report "standard output differs (expected, then actual; the banner line dropped)"
        diff <(cat -A "$name.out") <(cat -A "$work/stdout.body") | head -40
    fi
fi

if [[ -f $name.err ]]; then
    while IFS= read -r line || [[ -n $line ]]; do
        [[ -z $line ]] && continue
        grep -Fxq -- "$line" "$work/stderr" || report "standard error lacks the line [$line]"
    done <"$name.err"
fi

if ((failed)); then
    echo "--- standard error:"
    head -40 "$work/stderr"
    exit 1
fi
exit 0
