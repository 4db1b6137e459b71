// Replacing a file's contents: whatever happens, the file holds its old contents or its
// new ones, keeps its owner, mode, attributes and other names, and nothing is left beside
// it.
#include "io/file_replace.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/files.h"
#include "temp_dir_test.h"

namespace {

class FileReplaceTest : public TempDirTest {
  protected:
    // Passes the text's bytes and length to the library writer and returns its success flag; every
    // write in these tests goes through here with the last argument false.
    static bool put(const std::string& path, const std::string& text) {
        return write_file_bytes(path, reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<int64_t>(text.size()), false);
    }
    // Reads the file back with a plain stream rather than the library, so a check never relies on
    // the code it is testing; nothing readable comes back as an empty string.
    static std::string get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Drops only names made of a dot followed by nothing or by a second dot, which covers . and
    // ..; other hidden names such as .notes.txt.new-0 stay in the list, so staging names a writer
    // leaves behind are counted.
    std::vector<std::string> names(const std::string& directory) const {
        std::vector<std::string> out;
        DIR* d = opendir(directory.c_str());
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.'))
                out.emplace_back(e->d_name);
        closedir(d);
        return out;
    }
    // Runs `write` in a child process as the unprivileged user `nobody`; true when the
    // child could switch user and the write succeeded.
    static bool as_nobody(const std::string& path, const std::string& text) {
        pid_t child = fork();
        if (child == 0) {
            // The group is switched before the user, because once setuid gives up root the process
            // may no longer change its group. Exit code 2 marks a failed switch and 1 a failed
            // write; the parent only tells 0 apart from the rest.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            // _exit ends the forked copy without running the parent's atexit handlers or flushing
            // its stdio buffers a second time.
            _exit(put(path, text) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child ended by a signal, or exiting with any code other than 0, counts as failure.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

// Each write goes through one name and is read back through the other, so the contents must land
// in the file that both names share. A link count still at 2 shows that neither name was swapped
// for a separate file.
TEST_F(FileReplaceTest, EveryNameOfAHardLinkedFileSeesTheNewContents) {
    std::string a = path("a.txt"), b = path("b.txt");
    ASSERT_TRUE(put(a, "old"));
    ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
    ASSERT_TRUE(put(a, "new and longer"));
    EXPECT_EQ(get(b), "new and longer");
    ASSERT_TRUE(put(b, "short"));
    EXPECT_EQ(get(a), "short");
    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(names(dir_).size(), 2u);  // nothing staged is left beside them
}

TEST_F(FileReplaceTest, AnotherUsersFileKeepsItsOwnerAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to switch to another user";
    // With the directory open to every user, the unprivileged writer is free to add names beside
    // the file. The file must still end up owned by root with mode 0666, and only the file and the
    // symlink may remain.
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    std::string file = path("shared.txt");
    ASSERT_TRUE(put(file, "root's"));
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    std::string link = path("link.txt");
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);

    ASSERT_TRUE(as_nobody(file, "written by another"));
    ASSERT_TRUE(as_nobody(link, "through the link"));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(get(file), "through the link");
    EXPECT_EQ(names(dir_).size(), 2u);
}

// Mode 0755 leaves the unprivileged writer unable to add a name next to the file, yet a longer
// write and then a shorter one must both succeed. The shorter one checks that no tail of the
// earlier, longer text survives.
TEST_F(FileReplaceTest, FileInADirectoryThatCannotBeWrittenIsStillReplacedWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to switch to another user";
    std::string file = path("in-locked-dir.txt");
    ASSERT_TRUE(put(file, "before"));
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);  // only root may add names here
    ASSERT_TRUE(as_nobody(file, "after, longer than before"));
    EXPECT_EQ(get(file), "after, longer than before");
    ASSERT_TRUE(as_nobody(file, "cut"));
    EXPECT_EQ(get(file), "cut");
    EXPECT_EQ(names(dir_).size(), 1u);
}

TEST_F(FileReplaceTest, ExtendedAttributesAreKept) {
    std::string file = path("tagged.txt");
    ASSERT_TRUE(put(file, "one"));
    if (setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "no user attributes on this file system";
    ASSERT_TRUE(put(file, "two"));
    char value[16] = {};
    // getxattr returns the value's length, 4; value was zeroed beforehand, so EXPECT_STREQ sees a
    // terminated string.
    EXPECT_EQ(getxattr(file.c_str(), "user.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
    EXPECT_EQ(get(file), "two");
}

// A leftover name is planted beside the file before an ordinary write. Afterwards notes.txt must
// be the only name, so the write clears such leftovers as well as replacing the contents.
TEST_F(FileReplaceTest, ANameLeftByAKilledWriterGoesAtTheNextWrite) {
    std::string file = path("notes.txt");
    ASSERT_TRUE(put(file, "old"));
    ASSERT_TRUE(put(path(".notes.txt.new-0"), "half"));  // as a writer killed mid-rename leaves it
    ASSERT_TRUE(put(file, "new"));
    EXPECT_EQ(get(file), "new");
    EXPECT_EQ(names(dir_), std::vector<std::string>{"notes.txt"});
}

TEST_F(FileReplaceTest, KilledWritersLeaveTheOldOrTheNewContentsAndNoLitter) {
    std::string file = path("big.bin");
    // 4 << 20 is 4 MiB and 8 << 20 is 8 MiB. Because the two sizes differ, the byte count in the
    // failure message shows whether a mixed or cut-off file was seen.
    std::string old_text(4 << 20, 'o'), new_text(8 << 20, 'n');
    ASSERT_TRUE(put(file, old_text));
    for (int trial = 0; trial < 12; ++trial) {
        pid_t child = fork();
        if (child == 0) {
            // The child never leaves this loop by itself; only the SIGKILL below ends it, so no
            // cleanup code of the writer ever runs. Odd trials write the new text and even trials
            // the old.
            for (;;) put(file, trial % 2 ? new_text : old_text);
        }
        // The wait grows by 3 ms per trial, from 2000 µs in trial 0 to 35000 µs in trial 11, so
        // the kill lands at different points of a write.
        usleep(2000 + 3000 * trial);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::string now = get(file);
        ASSERT_TRUE(now == old_text || now == new_text)
            << "trial " << trial << ": " << now.size() << " bytes";
        // A kill between naming the new file and renaming it may leave that one name,
        // until the next write of the file removes it.
        ASSERT_LE(names(dir_).size(), 2u) << "trial " << trial;
    }
    // One complete write after all the kills must remove any staged name a killed child left,
    // bringing the directory back to the single file.
    ASSERT_TRUE(put(file, new_text));
    EXPECT_EQ(names(dir_).size(), 1u);
}

}  // namespace
