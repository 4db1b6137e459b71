// Collector start-up. Everything else in this module is inline in alloc.h.
#include "core/alloc.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void gc_start() {
    GC_INIT();
    // Interpreter heaps grow in large steps; fewer, larger collections keep runs fast.
    GC_expand_hp(16 * 1024 * 1024);
}

void gc_release_pages(void* p, size_t n) {
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t start = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}
