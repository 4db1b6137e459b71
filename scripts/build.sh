#!/usr/bin/env bash
# Configures (once) and builds the interpreter and its tests into build/.
# TAVOK_JOBS limits parallel compile jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${TAVOK_JOBS:-$(nproc)}

if [[ ! -f $root/build/build.ninja ]]; then
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$root/build" -j "$jobs"
