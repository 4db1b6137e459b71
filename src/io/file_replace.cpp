// Safe replacement of a file's contents (see file_replace.h).
#include "io/file_replace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Place {
    std::string directory;  // with its final '/', or empty for the current directory
    std::string name;
};

Place split(const std::string& target) {
    size_t slash = target.rfind('/');
    if (slash == std::string::npos) return {"", target};
    return {target.substr(0, slash + 1), target.substr(slash + 1)};
}

mode_t creation_mask() {
    static const mode_t mask = [] {
        mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

// A file in `directory` with no name yet (-1 when the system cannot make one there).
int open_unnamed(const std::string& directory) {
#ifdef O_TMPFILE
    std::string where = directory.empty() ? "." : directory;
    return ::open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    (void)directory;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// Copies every extended attribute of `from` (the ACLs are stored as such) onto `fd`.
// False when one cannot be read or set.
bool copy_attributes(const std::string& from, int fd) {
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without them has none to keep
    if (size == 0) return true;
    std::vector<char> names(static_cast<size_t>(size));
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size < 0) return false;
    for (ssize_t at = 0; at < size;) {
        const char* name = names.data() + at;
        at += static_cast<ssize_t>(std::char_traits<char>::length(name)) + 1;
        ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
        if (length < 0) return false;
        std::vector<char> value(static_cast<size_t>(length));
        length = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (length < 0 || ::fsetxattr(fd, name, value.data(), static_cast<size_t>(length), 0) != 0)
            return false;
    }
    return true;
}

// Gives the new file `fd` what the old one had: owner and group, mode, attributes.
// False when any of them cannot be had by a new file.
bool take_over_metadata(int fd, const std::string& target, const struct stat* old) {
    if (!old) return ::fchmod(fd, 0666 & ~creation_mask()) == 0;
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(fd, old->st_uid, old->st_gid) != 0)
        return false;
    // After the change of owner, which clears the set-id bits.
    if (::fchmod(fd, old->st_mode & 07777) != 0) return false;
    return copy_attributes(target, fd);
}

// True when the name `temporary` was left behind by a writer that is gone: it holds no
// lock. A live writer keeps its lock on the file until the rename is done.
bool left_behind(const std::string& temporary) {
    int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Gives the unnamed file `fd` the name `target`, replacing what is there: linked under a
// fixed name beside it, then renamed over it. A writer killed between the two steps leaves
// that name behind; the next writer of the target finds it unlocked and removes it, so
// nothing stays beside the file for longer than until its next write.
bool name_unnamed(int fd, const Place& place, const std::string& target) {
    if (::flock(fd, LOCK_EX) != 0) return false;
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary =
            place.directory + "." + place.name + ".new-" + std::to_string(attempt);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            if (::rename(temporary.c_str(), target.c_str()) == 0) return true;
            ::unlink(temporary.c_str());
            return false;
        }
        if (errno != EEXIST) return false;
        if (left_behind(temporary) && ::unlink(temporary.c_str()) == 0) --attempt;  // reuse it
    }
    return false;
}

bool close_checked(int fd) {
    return ::close(fd) == 0;  // a delayed write error shows up here
}

enum class Outcome { Done, Failed, NotThisWay };

// The new file beside the target, renamed over it.
Outcome replace_by_rename(const std::string& target, const struct stat* old, const uint8_t* bytes,
                          int64_t n) {
    Place place = split(target);
    int fd = open_unnamed(place.directory);
    std::string temporary;  // set when the system makes no unnamed files
    if (fd < 0) {
        if (errno == EACCES || errno == EROFS || errno == EPERM) return Outcome::NotThisWay;
        temporary = place.directory + "." + place.name + ".XXXXXX";
        fd = ::mkstemp(temporary.data());
        if (fd < 0) return Outcome::NotThisWay;
    }
    auto give_up = [&](Outcome outcome) {
        ::close(fd);
        if (!temporary.empty()) ::unlink(temporary.c_str());
        return outcome;
    };
    if (!take_over_metadata(fd, target, old)) return give_up(Outcome::NotThisWay);
    // No fsync: the rename shows the old contents or the new whole even if the process is
    // killed; forcing every write to the disk would make scripts that write many files slow.
    if (!write_fully(fd, bytes, n)) return give_up(Outcome::Failed);
    if (temporary.empty()) {
        bool named = name_unnamed(fd, place, target);
        if (!close_checked(fd) || !named) return Outcome::Failed;
        return Outcome::Done;
    }
    if (!close_checked(fd)) {
        ::unlink(temporary.c_str());
        return Outcome::Failed;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return Outcome::NotThisWay;
    }
    return Outcome::Done;
}

// A complete copy of the new contents, beside the target when its directory allows it,
// else in the temporary directory: the name of the copy, or empty when none could be
// written.
std::string stage_copy(const std::string& target, const uint8_t* bytes, int64_t n) {
    Place place = split(target);
    const char* tmp = std::getenv("TMPDIR");
    std::string elsewhere = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/";
    for (const std::string& directory : {place.directory, elsewhere}) {
        std::string staged = directory + "." + place.name + ".staged-XXXXXX";
        int fd = ::mkstemp(staged.data());
        if (fd < 0) continue;
        if (write_fully(fd, bytes, n) && ::fsync(fd) == 0 && close_checked(fd)) return staged;
        ::close(fd);
        ::unlink(staged.c_str());
    }
    return "";
}

// The target rewritten in place, after the new contents are staged in full. Written from
// the start and cut to the new length at the end, so the file is never empty on the way.
bool rewrite_in_place(const std::string& target, const uint8_t* bytes, int64_t n) {
    std::string staged = stage_copy(target, bytes, n);
    if (staged.empty()) return false;
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 && write_fully(fd, bytes, n) && ::ftruncate(fd, n) == 0;
    if (fd >= 0 && !close_checked(fd)) ok = false;
    // On failure the staged copy stays, holding the contents that did not get through.
    if (ok) ::unlink(staged.c_str());
    return ok;
}

}  // namespace

bool write_fully(int fd, const uint8_t* bytes, int64_t n) {
    while (n > 0) {
        size_t chunk = static_cast<size_t>(n < (1 << 30) ? n : (1 << 30));
        ssize_t written = ::write(fd, bytes, chunk);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        n -= written;
    }
    return true;
}

bool replace_file_contents(const std::string& target, const struct stat* old, const uint8_t* bytes,
                           int64_t n) {
    if (!old || old->st_nlink <= 1) {
        switch (replace_by_rename(target, old, bytes, n)) {
            case Outcome::Done:
                return true;
            case Outcome::Failed:
                return false;
            case Outcome::NotThisWay:
                break;
        }
        if (!old) return false;  // a new file needs a directory it can be made in
    }
    return rewrite_in_place(target, bytes, n);
}
