#!/usr/bin/env bash
# Configures (once) and builds into build/: the targets named as arguments (run.sh asks
# for the interpreter alone), or everything, tests included, without arguments.
#   TAVOK_JOBS       limits parallel compile jobs (default: every core)
#   TAVOK_BUILD_DIR  builds elsewhere than build/
#   TAVOK_PGO=1      configures a fresh directory profile-guided, for benchmarks and
#                    releases: first with counters compiled in, then the script case tables
#                    run once as the training workload, then the real build uses the counts
#                    (see TAVOK_PROFILE in CMakeLists.txt). It compiles everything twice, so
#                    an ordinary build is plain.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAVOK_BUILD_DIR:-$root/build}
jobs=${TAVOK_JOBS:-$(nproc)}
targets=()
for t in "$@"; do targets+=(--target "$t"); done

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
    if [[ ${TAVOK_PGO:-0} == 1 ]]; then
        configure -DTAVOK_PROFILE=GENERATE
    else
        configure -DTAVOK_PROFILE=
    fi
fi
# An instrumented build (fresh, or one whose training was interrupted) is trained first.
if [[ $(profile_stage) == GENERATE ]]; then
    find "$build" -name '*.gcda' -delete
    cmake --build "$build" -j "$jobs" --target run_cases
    train
    configure -DTAVOK_PROFILE=USE
fi
cmake --build "$build" -j "$jobs" "${targets[@]}"
