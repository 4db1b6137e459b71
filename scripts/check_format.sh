#!/usr/bin/env bash
# Checks that every C++ source under src/, tests/ and bench/ is laid out as the tree's
# .clang-format says; prints the first differences and fails when a file is not.
# Fix with:  clang-format -i FILE...
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [[ -d .git || -f .git ]]; then
    mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
                                         'bench/*.cpp' 'bench/*.h')
else
    mapfile -t files < <(find src tests bench -name '*.cpp' -o -name '*.h' | sort)
fi
if clang-format --dry-run --Werror "${files[@]}" 2>/tmp/clang-format.$$; then
    echo "formatting: ${#files[@]} files as .clang-format says"
    rm -f /tmp/clang-format.$$
    exit 0
fi
grep -E '^[^ ].*(error|warning):' /tmp/clang-format.$$ | cut -d: -f1 | sort -u |
    sed 's/^/not formatted: /'
head -40 /tmp/clang-format.$$
rm -f /tmp/clang-format.$$
exit 1
