// Collector start-up. Everything else in this module is inline in alloc.h.
#include "core/alloc.h"

void gc_start() {
    GC_INIT();
    // Interpreter heaps grow in large steps; fewer, larger collections keep runs fast.
    GC_expand_hp(16 * 1024 * 1024);
}
