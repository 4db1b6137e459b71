// The refinements given to the running native, read in one walk over its record. For
// natives that run in tight loops (find, select): the names they look for are interned
// once, where refinement_given interns its name on every call.
#pragma once

#include <cstdint>

#include "core/call.h"
#include "core/symbols.h"

// The folded id of a refinement name; keep it in a static to intern only once.
inline uint32_t refinement_fold(const char* name) {
    return fold_of_symbol(intern(name));
}

// Calls fn(fold, arguments) for every refinement given to the running native, with the
// refinement's folded name and its first argument cell.
template <typename Fn>
void for_each_given_refinement(const Value* args, Fn fn) {
    const FunctionRecord* f = g_current_native;
    if (!f) return;
    for (int j = 0; j < f->refinement_count; ++j) {
        int p = f->refinement_flags[j];
        if (p >= f->cell_count) return;
        if (is_true(args[p])) fn(f->refinement_folds[j], args + p + 1);
    }
}
