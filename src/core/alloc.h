// The one allocation module: every interpreter object comes from the collector.
// Memory holding pointers to collected objects must itself be collected (or on the stack),
// so containers of cells use GcAllocator.
#pragma once

#include <cstddef>
#include <vector>

// The interpreter runs on a thread of its own, which the collector must know about.
#define GC_THREADS 1
#include <gc/gc.h>
#include <gc/gc_allocator.h>

void gc_start();
// The collector kind of gc_alloc_uncleared's memory.
int gc_uncleared_kind();

// Raises the catchable no-memory error: every allocation the collector cannot satisfy
// ends here instead of handing out a null pointer.
[[noreturn]] void gc_out_of_memory();
inline void* gc_checked(void* p) {
    if (__builtin_expect(p == nullptr, 0)) gc_out_of_memory();
    return p;
}

// Memory that may hold pointers (headers, cells, records). Zero-filled.
inline void* gc_alloc(size_t n) {
    return gc_checked(GC_MALLOC(n));
}
// Pointer-free memory (text, bytes, pixels). Not cleared.
inline void* gc_alloc_atomic(size_t n) {
    return gc_checked(GC_MALLOC_ATOMIC(n));
}
// Memory that may hold pointers, not cleared: for a large area the caller fills at once
// (a grown series copies its cells and clears the rest), so it is written only once.
// Until then the collector scans whatever it held, which can only keep objects alive.
void* gc_alloc_uncleared(size_t n);

// Objects restored from the image of the booted heap lie in one mapping outside the
// collector's heap: they are never freed, never moved, and are not the collector's
// objects (no size or base to ask it for). The collector scans their pointerful part as
// a root. Only memory from the collector may be freed or given back.
void gc_set_immortal_range(const void* begin, const void* end);
bool gc_is_immortal(const void* p);
// Frees collected memory at once; an immortal object stays as it is.
inline void gc_free(void* p) {
    if (!gc_is_immortal(p)) GC_FREE(p);
}

// Makes room in the collected heap for `bytes` of new objects that will all stay alive
// (the pieces of a split): without it, the collector would stop to mark everything again
// and again on the way, finding nothing to free. Garbage is collected first when enough
// was allocated since the last collection to cover the need, so repeated large requests
// reuse the heap instead of growing it.
void gc_make_room_for_live(size_t bytes);

// Maps in, with one request, the pages of a block about to be written from end to end,
// rather than taking a fault on each page as it is first written (the system may decline;
// the faults then come as usual).
void gc_populate_pages(void* p, size_t n);

// Gives the whole pages inside a block that is no longer used back to the system; the
// block stays allocated until the collector finds it unreachable, and reading it reads
// zeros (none cells, NUL bytes). For the old data area of a series that grew: a million
// cells leave megabytes behind that would otherwise stay resident until collected.
void gc_release_pages(void* p, size_t n);

template <typename T>
T* gc_new() {
    return static_cast<T*>(gc_alloc(sizeof(T)));
}
template <typename T>
T* gc_new_array(size_t n) {
    return static_cast<T*>(gc_alloc(sizeof(T) * (n ? n : 1)));
}

template <typename T>
using GcVector = std::vector<T, gc_allocator<T>>;
