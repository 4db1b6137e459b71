#!/usr/bin/env bash
# Installs what is missing, builds, and runs the interpreter:
#   ./run.sh                  the interactive console
#   ./run.sh script.tav a b   a script with its arguments (any options work too)
# Set-up and build messages go to standard error, so the program's output stays clean.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh" >&2
"$root/scripts/build.sh" tavok-view >&2  # the interpreter alone, no tests or benchmarks
exec "$root/build/tavok-view" "$@"
