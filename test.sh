#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Arguments go to ctest, for
# example  ./test.sh -L cli  for the whole-process cases only.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
ctest --test-dir "$root/build" --output-on-failure -j "${TAVOK_JOBS:-$(nproc)}" "$@"
