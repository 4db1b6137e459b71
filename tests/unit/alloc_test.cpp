// The program's own mmap, which the collector's heap comes through: it must keep the
// system call's contract (the mapping, or MAP_FAILED with errno) for every kind of
// mapping, since it stands in for the C library's for every library in the process.
#include "core/alloc.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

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
