// Collector start-up, the uncleared kind, and giving pages back; the rest of this module
// is inline in alloc.h.
#include "core/alloc.h"

#include <gc/gc_mark.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

#include "core/errors.h"

namespace {
// A collector kind scanned like ordinary memory but not cleared when handed out.
unsigned g_uncleared_kind = 0;
}  // namespace

void* gc_alloc_uncleared(size_t n) {
    return gc_checked(GC_generic_malloc(n, static_cast<int>(g_uncleared_kind)));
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
    GC_INIT();
    // A refused allocation is reported as the no-memory error; the collector's own
    // warnings about it would only repeat that on standard error.
    GC_set_warn_proc(GC_ignore_warn_proc);
    g_uncleared_kind = GC_new_kind(GC_new_free_list(), GC_DS_LENGTH, 1, 0);
    // Interpreter heaps grow in large steps; fewer, larger collections keep runs fast.
    GC_expand_hp(16 * 1024 * 1024);
}

void gc_release_pages(void* p, size_t n) {
    void* start;
    size_t length;
    if (whole_pages(p, n, &start, &length)) madvise(start, length, MADV_DONTNEED);
}

// Sanitizers put their own mmap in front of the C library's; builds with one keep theirs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVOK_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
#define TAVOK_SANITIZED_BUILD 1
#endif
#endif

// The collector takes its heap from the system with mmap, in anonymous read-write
// mappings, and every page of them is first written by the interpreter, one fault per
// 4 KB page. A fault costs several microseconds on a virtual machine, which made page
// faults as costly as the work itself in allocation-heavy scripts. This definition takes
// the place of the C library's mmap for the libraries that call it by name, the
// collector's among them (the program's own symbol is found first), and asks for such
// mappings to be backed by huge pages where the system allows it, one fault per 2 MB. Mappings of
// files, shared mappings and small ones are made as before; the C library's own mappings (its
// allocator, thread stacks) do not come through here.
#ifndef TAVOK_SANITIZED_BUILD
extern "C" void* mmap(void* addr, size_t length, int prot, int flags, int fd,
                      off_t offset) noexcept {
    // The system call itself: returns MAP_FAILED and sets errno on failure.
    void* p = reinterpret_cast<void*>(syscall(SYS_mmap, addr, length, prot, flags, fd, offset));
    constexpr size_t kAdvisedMapping = size_t{64} << 10;
    bool heap_like = (flags & MAP_ANONYMOUS) && (flags & MAP_PRIVATE) && (prot & PROT_WRITE) &&
                     length >= kAdvisedMapping;
#ifdef MADV_HUGEPAGE
    if (p != MAP_FAILED && heap_like) madvise(p, length, MADV_HUGEPAGE);
#endif
    return p;
}
#endif
