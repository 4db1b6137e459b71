// File writing that must not lose data, and file sizes past 32 bits: corners that case
// tables cannot set up (resource limits, permissions, links, sparse files).
#include "io/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/alloc.h"
#include "core/series.h"
#include "io/io_natives.h"
#include "temp_dir_test.h"

namespace {

// The tests below create library series and values, so the collector is started once for the whole
// program, before the first test runs.
struct CollectorStart : ::testing::Environment {
    void SetUp() override { gc_start(); }
};
// Storing the returned pointer in a namespace-scope constant makes the registration happen during
// static initialisation, before gtest starts running tests; gtest takes ownership of the
// environment.
const auto* const kCollector = ::testing::AddGlobalTestEnvironment(new CollectorStart);

class FilesTest : public TempDirTest {
  protected:
    static bool put(const std::string& path, std::string_view text) {
        return write_file_bytes(path, reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<int64_t>(text.size()), false);
    }
    // Reads through the library as text. A null series turns into the marker <unreadable>, which
    // matches none of the contents these tests write.
    static std::string get(const std::string& path) {
        Series* s = read_file_series(path, SeriesKind::Text);
        if (!s) return "<unreadable>";
        return std::string(reinterpret_cast<const char*>(s->data.bytes),
                           static_cast<size_t>(s->length));
    }
};

TEST_F(FilesTest, WriteThatFailsPartWayKeepsTheOldContents) {
    std::string file = path("keep.txt");
    ASSERT_TRUE(put(file, "old contents"));

    // A file size limit makes the write fail after the file was opened.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = put(file, "new contents that do not fit");
    // The limit and the old signal handler are put back before any assertion, so a failing check
    // cannot leave later tests running under the 4-byte limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(written);
    EXPECT_EQ(get(file), "old contents");
    // No temporary file is left beside it.
    Value listing;
    ASSERT_TRUE(list_directory(listing, dir_));
    // One entry means the directory holds only keep.txt.
    EXPECT_EQ(series_of(listing)->length, 1);
}

TEST_F(FilesTest, ReadOnlyFileIsNotReplaced) {
    std::string file = path("ro.txt");
    ASSERT_TRUE(put(file, "fixed"));
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    // A process with rights to every file, such as root, passes the W_OK check despite mode 0444,
    // and the refusal cannot be tested there.
    if (access(file.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights to every file";
    EXPECT_FALSE(put(file, "changed"));
    EXPECT_EQ(get(file), "fixed");
}

// The write goes through the symlink. lstat shows that the link was not replaced by a regular
// file, and stat on the target shows that mode 0640 survived.
TEST_F(FilesTest, ReplacingKeepsPermissionsAndWritesThroughLinks) {
    std::string file = path("mode.txt");
    std::string link = path("link.txt");
    ASSERT_TRUE(put(file, "one"));
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);

    ASSERT_TRUE(put(link, "two"));
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));  // still a link
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(get(file), "two");
}

// /dev/full accepts the open and then refuses the write with ENOSPC. The embedded NUL must make
// the call fail, not cut the name short at "a".
TEST_F(FilesTest, FailureToWriteIsReported) {
    EXPECT_FALSE(put("/dev/full", "x"));                // opens, then the write fails
    EXPECT_FALSE(put(path("no/such/dir/f.txt"), "x"));  // cannot be opened
    EXPECT_FALSE(put(dir_, "x"));                       // a directory
    EXPECT_FALSE(put(std::string("a\0b", 3), "x"));     // NUL inside a name
}

// Files under /proc report size 0 from stat yet still hold data, so the read must go on to end of
// file instead of trusting the size. The third argument caps the read, here at 4 of 10 bytes, and
// a directory reads as null.
TEST_F(FilesTest, ReadsFilesWhoseSizeIsUnknownAndStopsAtTheLimit) {
    Series* status = read_file_series("/proc/self/status", SeriesKind::Text);
    ASSERT_NE(status, nullptr);
    EXPECT_GT(status->length, 0);
    EXPECT_EQ(status->data.bytes[status->length], 0);  // text stays terminated

    std::string file = path("ten.txt");
    ASSERT_TRUE(put(file, "0123456789"));
    Series* part = read_file_series(file, SeriesKind::Bytes, 4);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->length, 4);
    EXPECT_EQ(read_file_series(dir_, SeriesKind::Bytes), nullptr);
}

TEST_F(FilesTest, SizeOfAFileBeyondFourGigabytes) {
    std::string file = path("sparse.bin");
    int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 5 GiB plus 3 is 5368709123 bytes. A size kept in 32 bits would wrap to 1073741827, so the
    // check catches any truncation of the 64-bit value.
    const int64_t size = (int64_t{5} << 30) + 3;
    bool sized = ftruncate(fd, size) == 0;
    close(fd);
    if (!sized) GTEST_SKIP() << "no sparse files here";
    Value args[1], result;
    make_string(args[0], file);
    // Called the way the interpreter calls natives, with an argument array and its count, writing
    // the answer into result.
    native_size_q(result, args, 1);
    ASSERT_EQ(result.type, TypeCode::Integer);
    EXPECT_EQ(result.p.i, size);
}

}  // namespace
