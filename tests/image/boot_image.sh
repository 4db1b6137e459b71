#!/usr/bin/env bash
# Start-up from the image of the booted heap: what a script sees after it is the same as
# after the boot from the texts, objects made later that only the image's objects hold
# survive collections, and an image that does not fit the executable is passed over.
#
#   boot_image.sh EXECUTABLE yes|no    (whether the build writes an image beside it)
set -euo pipefail
exe=$1
expect_image=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

cat >"$work/extra.tav" <<'TAV'
extra-word: "from the extra module"
TAV
cat >"$work/probe.tav" <<'TAV'
tavok [title: "probe"]
print mold words-of system/words
print mold system
source array
help extract
print mold disarm try [array "x"]
print mold extract system/view/vid/vid-styles 2
print [view-root extra-word]
; Objects made now and held only by objects of the boot: a boot block grown past its
; data area, a boot word set to a new block, and a new global word. The garbage made
; after them runs the collector dozens of times.
loop 3000 [append datatypes 7]
snow: array/initial 500 "snow"
brand-new-word: reduce ["new" now/year]
recycle
loop 300 [make block! 5000 copy/part mold system 20000]
recycle
print [length? datatypes last datatypes length? snow last snow first brand-new-word]
recycle
print stats
TAV

run_probe() {  # EXECUTABLE [VAR=VALUE...]
    local program=$1
    shift
    env HOME="$work" T2_EXTRA_MODULE="$work/extra.tav" "$@" "$program" -q "$work/probe.tav" 2>&1
}
maps_image() {  # EXECUTABLE [VAR=VALUE...]: whether the process mapped an image
    local program=$1
    shift
    env "$@" "$program" -q --do 'print found? find read %/proc/self/maps "tavok-view.image"'
}

expected=$(run_probe "$exe" T2_NO_IMAGE=1)
[[ $(maps_image "$exe" T2_NO_IMAGE=1) == false ]] || fail "T2_NO_IMAGE=1 still mapped the image"
[[ $expected == *"from the extra module"* ]] || fail "the probe did not run: $expected"

if [[ $expect_image == no ]]; then
    # This build makes no image: every start boots from the texts.
    [[ $(maps_image "$exe") == false ]] || fail "an image was mapped in a build that makes none"
    exit $status
fi

dir=$(dirname "$exe")
[[ -f $dir/tavok-view.image ]] || fail "no image beside $exe"
[[ $(maps_image "$exe") == true ]] || fail "the image was not used"
for variable in T2_SKIP_VIEW T2_LOOP_LIMIT; do
    [[ $(maps_image "$exe" $variable=1000000) == false ]] || fail "$variable set: the image was used"
done
actual=$(run_probe "$exe")
if [[ $actual != "$expected" ]]; then
    fail "the boot from the image differs from the boot from the texts"
    diff <(echo "$expected") <(echo "$actual") | head -20
fi

# A copy of the executable with a damaged image beside it boots from the texts.
mkdir "$work/bin"
cp "$exe" "$work/bin/tavok-view"
damage() {  # NAME COMMAND...: the image damaged by COMMAND, then the checks
    local name=$1
    shift
    cp "$dir/tavok-view.image" "$work/bin/tavok-view.image"
    "$@"
    [[ $(maps_image "$work/bin/tavok-view") == false ]] || fail "$name image was used"
    [[ $(run_probe "$work/bin/tavok-view") == "$expected" ]] || fail "$name image: wrong boot"
}
image=$work/bin/tavok-view.image
damage truncated truncate -s 100000 "$image"
damage "a bad magic" dd of="$image" bs=1 seek=0 count=4 conv=notrunc status=none if=/dev/urandom
# The build id starts after the magic (8 bytes), the format version and the id's size.
damage "another build's" dd of="$image" bs=1 seek=16 count=4 conv=notrunc status=none \
    if=/dev/zero
damage "an empty" truncate -s 0 "$image"

# No image is written from a boot that leaves behind what another process cannot have:
# here a library handle, memory of the dynamic linker's.
echo 'kept-library: load/library %libc.so.6' >"$work/library.tav"
rm -f "$image"
if message=$(T2_EXTRA_MODULE=$work/library.tav T2_WRITE_IMAGE=$image "$work/bin/tavok-view" 2>&1); then
    fail "an image was written from a boot holding a library handle"
fi
[[ $message == *"which another process does not have"* ]] || fail "no reason given: $message"
[[ ! -e $image ]] || fail "a refused image was left behind"
exit $status
