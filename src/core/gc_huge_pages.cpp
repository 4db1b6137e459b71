// Huge pages for the collector's heap, and for nothing else in the process.
//
// The collector takes its heap from the system with mmap, in anonymous read-write
// mappings, and every page of them is first written by the interpreter: one fault per
// 4 KB page. A fault costs several microseconds on a virtual machine, which made page
// faults as costly as the work itself in allocation-heavy scripts. Asking for huge pages
// turns that into one fault per 2 MB.
//
// The collector is linked statically and its calls to mmap are redirected to the function
// below at link time (-Wl,--wrap=mmap, CMake option TAVOK_HUGE_PAGES), so only the code
// linked into the program takes this path: the C library's own mappings and those of
// every shared library (GTK, cairo, libcurl, OpenSSL) are made as they always are, and
// memory profilers that watch the C library's mmap see every mapping.
#ifdef TAVOK_HUGE_PAGES

#include <sys/mman.h>

#include <cstddef>

extern "C" void* __real_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);

// Anonymous private writable mappings large enough to hold a huge page are advised; file
// mappings, shared and read-only ones are left as they are. A refused advice changes
// nothing but speed.
extern "C" void* __wrap_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    void* p = __real_mmap(addr, length, prot, flags, fd, offset);
#ifdef MADV_HUGEPAGE
    constexpr size_t kHugePage = size_t{2} << 20;
    bool heap_like = (flags & MAP_ANONYMOUS) && (flags & MAP_PRIVATE) && (prot & PROT_WRITE) &&
                     length >= kHugePage;
    if (p != MAP_FAILED && heap_like) madvise(p, length, MADV_HUGEPAGE);
#endif
    return p;
}

#endif
