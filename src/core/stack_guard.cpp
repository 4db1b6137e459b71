// The native-stack guard: every recursive walker calls check_stack once per level, and
// deep recursion ends in a catchable stack-overflow error instead of a crash.
#include <cstdint>

#include "core/errors.h"
#include "core/eval.h"

namespace {

uintptr_t g_stack_base = 0;
size_t g_stack_usable = 0;

}  // namespace

void set_stack_limit(void* base, size_t usable) {
    g_stack_base = reinterpret_cast<uintptr_t>(base);
    g_stack_usable = usable;
}

void check_stack() {
    if (g_stack_base == 0) return;
    char here;
    uintptr_t used = g_stack_base - reinterpret_cast<uintptr_t>(&here);
    if (used > g_stack_usable) raise_error("stack-overflow");
}
