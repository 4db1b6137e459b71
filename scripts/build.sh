#!/usr/bin/env bash
# Configures (once) and builds the interpreter and its tests into build/.
# TAVOK_JOBS limits parallel compile jobs (default: every core).
#
# A fresh build directory is built profile-guided: first with counters compiled in, then
# the script case tables run once as the training workload, then the real build uses the
# counts (see TAVOK_PROFILE in CMakeLists.txt). TAVOK_PGO=0 configures a plain build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
jobs=${TAVOK_JOBS:-$(nproc)}

configure() {
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}

# The configured profile stage, or nothing when the directory is not configured.
profile_stage() {
    [[ -f $build/CMakeCache.txt ]] || return 0
    sed -n 's/^TAVOK_PROFILE:STRING=//p' "$build/CMakeCache.txt"
}

# Runs every script case table once with the instrumented runner. Results do not matter
# here (the tests proper run later); only the counts the runs leave behind.
train() {
    echo "-- training run for the profile-guided build" >&2
    find "$root/tests/script" -name '*.tav' -print0 |
        (cd "$root/tests/script" &&
            xargs -0 -P "$jobs" -I{} sh -c 'timeout 120 "$1" "$2" >/dev/null 2>&1 || true' \
                train "$build/tests/run_cases" {})
}

if [[ ! -f $build/build.ninja ]]; then
    if [[ ${TAVOK_PGO:-1} == 0 ]]; then
        configure -DTAVOK_PROFILE=
    else
        configure -DTAVOK_PROFILE=GENERATE
    fi
fi
# An instrumented build (fresh, or one whose training was interrupted) is trained first.
if [[ $(profile_stage) == GENERATE ]]; then
    find "$build" -name '*.gcda' -delete
    cmake --build "$build" -j "$jobs" --target run_cases
    train
    configure -DTAVOK_PROFILE=USE
fi
cmake --build "$build" -j "$jobs"
