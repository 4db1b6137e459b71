#!/usr/bin/env bash
# The kernel rule: the evaluator, paths, contexts, calls, errors and the interpreter
# state include only core/. What they need from other subsystems is declared in
# core/kernel_seams.h; datatype behaviour comes through core/datatype_hooks.h; natives
# come through the native table (core/native_table.cpp, which is not a kernel file).
# Prints each include that breaks the rule and fails when there is one.
set -euo pipefail
core="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src/core"
kernel=(alloc call callback context datatype_hooks errors eval eval_inline fast_paths handles
        image_buffer image_state interp_state intrinsic kernel_seams path_eval series stack_guard
        symbols value)
status=0
for name in "${kernel[@]}"; do
    for file in "$core/$name.h" "$core/$name.cpp"; do
        [[ -f $file ]] || continue
        while IFS= read -r line; do
            echo "kernel include outside core/: ${file#"$core"/}: $line"
            status=1
        done < <(grep -E '^#include "' "$file" | grep -v '^#include "core/' || true)
    done
done
((status == 0)) && echo "kernel includes: only core/"
exit $status
