#!/usr/bin/env bash
# Whole-process cases for launch, run and browse (the children they start, what those
# children receive, and that no shell ever reads a name) and for sound ports on a machine
# without a sound device.
#
#   services.sh EXECUTABLE
set -uo pipefail

exe=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
unset T2_SKIP_VIEW T2_EXTRA_MODULE T2_TRACE T2_SETTRACE T2_LOOP_LIMIT T2_VIEW_DEBUG

failed=0
check() {  # description, expected, actual
    if [[ $2 == "$3" ]]; then
        echo "ok   $1"
    else
        echo "FAIL $1: expected [$2], got [$3]"
        failed=1
    fi
}
# Children are not waited for by their parent: wait here for what they write.
wait_for() {
    for _ in $(seq 200); do
        [[ -s $1 ]] && return 0
        sleep 0.05
    done
    return 1
}
run_script() {  # script text, then extra environment
    printf '%s\n' "$1" >parent.tav
    shift
    env "$@" "$exe" parent.tav >stdout.txt 2>stderr.txt
}

# A script name with blanks, quotes and shell syntax arrives as one literal argument, and
# the child inherits the environment with set-env's changes.
name=$'child \'q\' "d" ; $(touch pwned) `touch pwned` &|<>.tav'
printf '%s\n' "TAVOK [] write %$work/out-1.txt rejoin [get-env {TAVOK_MARK} {|} mold system/script/args]" >"$name"
run_script "TAVOK []
set-env {TAVOK_MARK} {inherited}
print mold launch {$name}"
check "launch returns none" none "$(grep -x none stdout.txt)"
wait_for out-1.txt
check "launched child ran with the literal name and inherited variable" \
    "inherited|[]" "$(cat out-1.txt 2>/dev/null)"
check "no shell ran the name" "" "$(ls pwned 2>/dev/null)"

# /as-is splits the text into the script and its arguments, still without a shell.
printf '%s\n' "TAVOK [] write %$work/out-2.txt mold system/script/args" >child2.tav
run_script 'TAVOK []
launch/as-is {child2.tav one "two three" $(touch pwned)}'
wait_for out-2.txt
check "launch/as-is passes words as arguments" '["one" "two three" "$(touch" "pwned)"]' \
    "$(cat out-2.txt 2>/dev/null)"
check "no shell ran the words" "" "$(ls pwned 2>/dev/null)"

# /quit ends the launching process at once with exit code 0, after starting the child.
printf '%s\n' "TAVOK [] write %$work/out-3.txt {ran}" >child3.tav
run_script 'TAVOK []
print "before"
launch/quit %child3.tav
print "after"
quit/return 5'
check "launch/quit exit code" 0 "$?"
check "launch/quit stops the script" "before" "$(grep -x 'before\|after' stdout.txt)"
wait_for out-3.txt
check "launch/quit still starts the child" ran "$(cat out-3.txt 2>/dev/null)"

# run hands the text to the desktop's opener as one argument; a text that starts with
# "-" cannot pass for an option; browse opens nothing. This opener records what it was given.
mkdir bin empty
printf '#!/bin/sh\nprintf "%%s|" "$#" "$@" >>"%s/opened.txt"\necho >>"%s/opened.txt"\n' \
    "$work" "$work" >bin/xdg-open
chmod +x bin/xdg-open
run_script 'TAVOK []
print mold run {http://example.test/a b;$(touch pwned)`x`}
run none
browse http://example.test/browsed
run %-help
run/as %doc "txt"' PATH="$work/bin:$PATH"
check "run returns none" none "$(tail -n 1 stdout.txt)"
for _ in $(seq 200); do
    [[ $(wc -l <opened.txt 2>/dev/null) -ge 3 ]] && break
    sleep 0.05
done
check "run gives the opener one literal argument each, browse nothing" \
    '1|./-help|
1|doc|
1|http://example.test/a b;$(touch pwned)`x`|' "$(sort opened.txt 2>/dev/null)"
check "no shell ran the URL" "" "$(ls pwned 2>/dev/null)"

# Without an opener, run does nothing and reports nothing.
run_script 'TAVOK []
run %document.txt
print "done"' PATH="$work/empty"
check "run without an opener" "0 done" "$? $(tail -n 1 stdout.txt)"
check "run without an opener is silent" "" "$(cat stderr.txt)"

# Without a sound device a sound port plays nothing and says nothing; wait on it still
# lasts the sound's length (300 ms of silence: 8000 samples a second, 16 bits, mono).
start=$(date +%s%N)
run_script 'TAVOK []
p: open sound://
wave: #{52494646E412000057415645666D74201000000001000100401F0000803E00000200100064617461C0120000}
insert p append wave head insert/dup copy #{} #{00} 4800
print p/state
wait p
close p
print mold p/state' -u ALSA_CONFIG_PATH
status=$?
elapsed=$((($(date +%s%N) - start) / 1000000))
check "sound port without a device" "0 300 none" "$status $(tail -n 2 stdout.txt | xargs)"
check "wait on a sound port lasts the sound" yes "$( ((elapsed >= 300)) && echo yes || echo "no: $elapsed ms")"
check "sound port without a device is silent" "" "$(cat stderr.txt)"

if ((failed)); then
    echo "--- last standard error:"
    cat stderr.txt
    exit 1
fi
exit 0
