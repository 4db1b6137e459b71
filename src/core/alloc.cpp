// Collector start-up, the uncleared kind, and giving pages back; the rest of this module
// is inline in alloc.h.
#include "core/alloc.h"

#include <gc/gc_mark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "core/errors.h"

namespace {
// A collector kind scanned like ordinary memory but not cleared when handed out.
unsigned g_uncleared_kind = 0;
uintptr_t g_immortal_begin = 0;
uintptr_t g_immortal_end = 0;
}  // namespace

void gc_set_immortal_range(const void* begin, const void* end) {
    g_immortal_begin = reinterpret_cast<uintptr_t>(begin);
    g_immortal_end = reinterpret_cast<uintptr_t>(end);
}

bool gc_is_immortal(const void* p) {
    auto a = reinterpret_cast<uintptr_t>(p);
    return a >= g_immortal_begin && a < g_immortal_end;
}

void* gc_alloc_uncleared(size_t n) {
    return gc_checked(GC_generic_malloc(n, static_cast<int>(g_uncleared_kind)));
}

int gc_uncleared_kind() {
    return static_cast<int>(g_uncleared_kind);
}

void gc_out_of_memory() {
    raise_error("no-memory");
}

namespace {

// The whole pages inside [p, p + n), or false when there are none.
bool whole_pages(void* p, size_t n, void** start, size_t* length) {
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t first = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    if (end <= first) return false;
    *start = reinterpret_cast<void*>(first);
    *length = end - first;
    return true;
}

}  // namespace

void gc_populate_pages(void* p, size_t n) {
#ifdef MADV_POPULATE_WRITE
    void* start;
    size_t length;
    if (whole_pages(p, n, &start, &length)) madvise(start, length, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}

void gc_start() {
    // The heap is empty at start: the collection the collector would otherwise run while
    // it initialises has nothing to find.
    GC_set_dont_precollect(1);
    GC_INIT();
    // A refused allocation is reported as the no-memory error; the collector's own
    // warnings about it would only repeat that on standard error.
    GC_set_warn_proc(GC_ignore_warn_proc);
    g_uncleared_kind = GC_new_kind(GC_new_free_list(), GC_DS_LENGTH, 1, 0);
    // Interpreter heaps grow in large steps; fewer, larger collections keep runs fast.
    // With TAVOK_HUGE_PAGES the heap's mappings ask for huge pages (gc_huge_pages.cpp).
    GC_expand_hp(16 * 1024 * 1024);
}

void gc_release_pages(void* p, size_t n) {
    // The image's pages come from its file: released, they would read its bytes again.
    if (gc_is_immortal(p)) return;
    void* start;
    size_t length;
    if (whole_pages(p, n, &start, &length)) madvise(start, length, MADV_DONTNEED);
}

void gc_make_room_for_live(size_t bytes) {
    constexpr size_t kWorthIt = size_t{1} << 20;
    if (bytes < kWorthIt || GC_get_free_bytes() >= bytes) return;
    if (GC_get_bytes_since_gc() >= bytes) GC_gcollect();
    size_t free = GC_get_free_bytes();
    if (free < bytes) GC_expand_hp(bytes - free);
}
