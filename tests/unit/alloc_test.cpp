// The mmap that the collector's heap comes through (and the program's own code, linked
// the same way): it must keep the C library's contract (the mapping, or MAP_FAILED with
// errno) for every kind of mapping. Only the collector's heap asks for huge pages; the
// C library's mmap, which every shared library calls, is left as it is.
#include "core/alloc.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The VmFlags line of the mapping that holds `p` in /proc/self/smaps, or "" when the
// system does not show one.
std::string vm_flags_of(const void* p) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long begin, end;
        char dash;
        std::istringstream head(line);
        if ((head >> std::hex >> begin >> dash >> end) && dash == '-') {
            inside = begin <= at && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line + " ";
        }
    }
    return "";
}

bool huge_pages_known() {
    std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
    return thp.good();
}

TEST(HeapMappingTest, OnlyTheCollectorsHeapAsksForHugePages) {
    if (!huge_pages_known()) GTEST_SKIP() << "the system has no huge pages";
    gc_start();
    void* heap = gc_alloc_atomic(size_t{4} << 20);
    ASSERT_NE(heap, nullptr);
    std::string flags = vm_flags_of(heap);
    ASSERT_NE(flags, "");
#ifdef TAVOK_HUGE_PAGES
    EXPECT_NE(flags.find(" hg "), std::string::npos) << flags;
#endif
    // What a shared library gets from the C library's mmap.
    using MmapFn = void* (*)(void*, size_t, int, int, int, off_t);
    auto libc_mmap = reinterpret_cast<MmapFn>(dlsym(RTLD_DEFAULT, "mmap"));
    ASSERT_NE(libc_mmap, nullptr);
    size_t length = size_t{8} << 20;
    void* other =
        libc_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(other, MAP_FAILED);
    flags = vm_flags_of(other);
    EXPECT_EQ(flags.find(" hg "), std::string::npos) << flags;
    munmap(other, length);
}

TEST(HeapMappingTest, AnonymousMappingsWorkAndStayZeroed) {
    for (size_t length : {size_t{4096}, size_t{64} << 10, size_t{8} << 20}) {
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED) << length;
        auto* bytes = static_cast<unsigned char*>(p);
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[length - 1], 0);
        bytes[length - 1] = 7;
        EXPECT_EQ(bytes[length - 1], 7);
        EXPECT_EQ(munmap(p, length), 0);
    }
}

TEST(HeapMappingTest, FailureReturnsMapFailedWithErrno) {
    errno = 0;
    void* p = mmap(nullptr, 0, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_EQ(p, MAP_FAILED);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    p = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, -1, 0);  // a file mapping without a file
    EXPECT_EQ(p, MAP_FAILED);
    EXPECT_EQ(errno, EBADF);
}

TEST(HeapMappingTest, FileMappingsReadTheFile) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("mapped", f);
    std::fflush(f);
    void* p = mmap(nullptr, 6, PROT_READ, MAP_PRIVATE, fileno(f), 0);
    ASSERT_NE(p, MAP_FAILED);
    EXPECT_EQ(std::memcmp(p, "mapped", 6), 0);
    munmap(p, 6);
    std::fclose(f);
}

}  // namespace

// Objects restored from the image of the booted heap are not the collector's: freeing
// one or giving its pages back leaves it as it is (released pages would read as zeros, or
// as the image file's bytes, under an object still in use).
TEST(ImmortalObjectTest, FreeAndPageReleaseLeaveImmortalMemoryAlone) {
    gc_start();
    const size_t length = size_t{256} << 10;
    void* area = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    std::memset(area, 0x5a, length);
    auto* bytes = static_cast<unsigned char*>(area);
    gc_set_immortal_range(bytes, bytes + length);
    EXPECT_TRUE(gc_is_immortal(bytes + 100));
    gc_release_pages(bytes, length);
    gc_free(bytes + 4096);
    EXPECT_EQ(bytes[8192], 0x5a);
    EXPECT_EQ(bytes[length - 1], 0x5a);
    gc_set_immortal_range(nullptr, nullptr);
    // Collected memory outside the range is released as before.
    EXPECT_FALSE(gc_is_immortal(bytes + 100));
    gc_release_pages(bytes, length);
    EXPECT_EQ(bytes[8192], 0);
    munmap(area, length);
}
