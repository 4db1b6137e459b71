// The file system: whole-file read and write, directory listings, the queries exists?,
// size? and dir?, and the changes make-dir, rename and delete. Failures answer none (or
// the argument) instead of raising; the one error is cannot-open for a directory read
// by a name that does not ask for a listing.
#include "io/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/alloc.h"
#include "core/call.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/series.h"
#include "core/symbols.h"
#include "io/file_replace.h"
#include "io/io_natives.h"
#include "io/local_path.h"
#include "natives/series/series_util.h"
#include "text/mold.h"

namespace {

// A name with a NUL byte inside cannot be handed to the system: it would silently name
// the shorter file in front of the NUL.
bool usable(const std::string& path) {
    return !path.empty() && path.find('\0') == std::string::npos;
}

bool stat_path(const std::string& path, struct stat& st) {
    return usable(path) && ::stat(path.c_str(), &st) == 0;
}

// Reads into `buffer` until it is full or the file ends; -1 on a read error.
int64_t read_fully(int fd, uint8_t* buffer, int64_t wanted) {
    int64_t done = 0;
    while (done < wanted) {
        size_t chunk = static_cast<size_t>(std::min<int64_t>(wanted - done, 1 << 30));
        ssize_t n = ::read(fd, buffer + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

bool write_and_close(int fd, const uint8_t* bytes, int64_t n) {
    bool ok = write_fully(fd, bytes, n);
    if (::close(fd) != 0) ok = false;  // a delayed write error shows up here
    return ok;
}

// A series of `kind` with room for `capacity` bytes, or null when the memory cannot be
// had (a file larger than memory reads as none instead of ending the process).
Series* byte_series(SeriesKind kind, int64_t capacity) {
    if (capacity < 1) capacity = 1;
    Series* s = gc_new<Series>();
    s->kind = kind;
    s->capacity = capacity;
    s->data.bytes = static_cast<uint8_t*>(gc_alloc_atomic(static_cast<size_t>(capacity) + 1));
    if (!s->data.bytes) return nullptr;
    s->data.bytes[0] = 0;
    return s;
}

bool is_ftp_url(const Value& v) {
    std::string_view text = text_from_index(v);
    return text.size() >= 6 && equal_fold(text.substr(0, 6), "ftp://");
}

}  // namespace

// ---- shared routines ----------------------------------------------------------------

PathKind path_kind(const std::string& path) {
    struct stat st;
    if (!stat_path(path, st)) return PathKind::Missing;
    return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
}

std::string absolute_path_text(const std::string& path) {
    if (!usable(path)) return path;
    char* full = ::realpath(path.c_str(), nullptr);
    if (!full) return path;
    std::string text(full);
    ::free(full);
    return text;
}

Series* read_file_series(const std::string& path, SeriesKind kind, int64_t limit) {
    if (!usable(path)) return nullptr;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // Regular files are read into a buffer of their exact size; files whose size the
    // system does not know (pipes, /proc) grow as they are read.
    int64_t expected = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 65536;
    if (limit >= 0 && limit < expected) expected = limit;
    // No series holds more than kMaxSeriesBytes: a file past that (or an endless device
    // such as /dev/zero) is refused rather than read until memory runs out.
    auto refuse_if_too_big = [&](int64_t size) {
        if (size <= kMaxSeriesBytes) return;
        ::close(fd);
        raise_error("out-of-range", path);
    };
    refuse_if_too_big(expected);
    Series* s = byte_series(kind, expected);
    bool ok = s != nullptr;
    if (ok) {
        int64_t n = read_fully(fd, s->data.bytes, expected);
        ok = n >= 0;
        if (ok) s->length = n;
    }
    // The file may hold more than its size said (it grew, or the size was unknown).
    uint8_t more[65536];
    while (ok && s->length == expected && (limit < 0 || s->length < limit)) {
        int64_t room = sizeof more;
        if (limit >= 0 && limit - s->length < room) room = limit - s->length;
        int64_t n = read_fully(fd, more, room);
        if (n < 0) ok = false;
        if (n <= 0) break;
        refuse_if_too_big(s->length + n);
        if (g_interrupt_pending) ::close(fd);
        check_interrupt();
        append_bytes(s, more, n);
        expected = s->length;
    }
    ::close(fd);
    if (!ok) return nullptr;
    if (kind == SeriesKind::Text) s->data.bytes[s->length] = 0;
    return s;
}

bool list_directory(Value& out, const std::string& path) {
    if (!usable(path)) return false;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    make_block(out, 16);
    std::string prefix = path;
    if (prefix.back() != '/') prefix += '/';
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool is_dir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
            is_dir = path_kind(prefix + name) == PathKind::Directory;
        if (is_dir) name += '/';
        Value file;
        make_text(file, TypeCode::File, name);
        append_cell(series_of(out), file);
    }
    ::closedir(dir);
    return true;
}

bool write_file_bytes(const std::string& path, const uint8_t* bytes, int64_t n, bool append) {
    if (!usable(path)) return false;
    if (append) {
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        return fd >= 0 && write_and_close(fd, bytes, n);
    }
    // Replace the file a symbolic link points at, not the link.
    std::string target = path;
    struct stat st;
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return false;
        if (::access(path.c_str(), W_OK) != 0) return false;  // read-only stays read-only
        target = absolute_path_text(path);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe is written as it is: there is nothing to replace.
        int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return fd >= 0 && write_and_close(fd, bytes, n);
    }
    return replace_file_contents(target, exists ? &st : nullptr, bytes, n);
}

// ---- read and write -----------------------------------------------------------------

namespace {

// The /part size when it is an integer! from 0 to `count`, else `count`.
int64_t part_count(const Value* args, int64_t count) {
    if (!refinement_given(args, "part")) return count;
    const Value& size = refinement_arg(args, "part");
    if (size.type != TypeCode::Integer || size.p.i < 0 || size.p.i > count) return count;
    return size.p.i;
}

}  // namespace

void split_text_lines(Value& out, const uint8_t* text, int64_t n) {
    make_block(out, 16);
    int64_t start = 0;
    for (int64_t i = 0; i <= n; ++i) {
        if (i < n && text[i] != '\n') continue;
        if (i == n && start == n) break;
        int64_t end = i;
        if (i < n && end > start && text[end - 1] == '\r') --end;
        Value line;
        make_string(line, std::string_view(reinterpret_cast<const char*>(text) + start,
                                           static_cast<size_t>(end - start)));
        append_cell(series_of(out), line);
        start = i + 1;
    }
}

void native_read(Value& result, Value* args, int) {
    const Value& source = args[0];
    bool binary = refinement_given(args, "binary");
    make_none(result);
    if (source.type == TypeCode::Url) {
        read_url(result, source, binary, refinement_given(args, "lines"));
        return;
    }
    if (source.type != TypeCode::File && source.type != TypeCode::String) return;
    std::string path = resolve_local_path(source);
    if (path_kind(path) == PathKind::Directory) {
        if (!names_directory(path)) raise_error("cannot-open", absolute_path_text(path));
        if (!list_directory(result, path)) make_none(result);
        return;
    }
    // A /part size below zero reads the whole file.
    int64_t limit = -1;
    if (refinement_given(args, "part")) {
        const Value& size = refinement_arg(args, "part");
        if (size.type == TypeCode::Integer && size.p.i >= 0) limit = size.p.i;
    }
    Series* bytes = read_file_series(path, binary ? SeriesKind::Bytes : SeriesKind::Text, limit);
    if (!bytes) return;
    if (binary) {
        make_series_value(result, TypeCode::Binary, bytes);
    } else if (refinement_given(args, "lines")) {
        split_text_lines(result, bytes->data.bytes, bytes->length);
    } else {
        make_series_value(result, TypeCode::String, bytes);
    }
}

void native_write(Value& result, Value* args, int) {
    const Value& destination = args[0];
    const Value& value = args[1];
    bool append = refinement_given(args, "append");
    make_none(result);

    // The bytes to write: a string from its index, a binary from its head, or text made
    // from the value.
    const uint8_t* bytes = nullptr;
    int64_t count = 0;
    Series* text = nullptr;
    if (refinement_given(args, "lines")) {
        text = new_series(SeriesKind::Text, 256);
        if (value.type == TypeCode::Block) {
            for (int64_t i = 0; i < length_from_index(value); ++i) {
                mold_value(text, cells_at_index(value)[i], MoldMode::Form);
                append_byte(text, '\n');
            }
        } else {
            mold_value(text, value, MoldMode::Form);
            append_byte(text, '\n');
        }
    } else if (value.type == TypeCode::String) {
        bytes = bytes_at_index(value);
        count = part_count(args, length_from_index(value));
    } else if (value.type == TypeCode::Binary) {
        bytes = series_of(value)->data.bytes;
        count = part_count(args, series_of(value)->length);
    } else {
        text = new_series(SeriesKind::Text, 256);
        mold_value(text, value, MoldMode::Mold);
    }
    if (text) {
        bytes = text->data.bytes;
        count = text->length;
    }

    if (destination.type == TypeCode::Url) {
        if (is_ftp_url(destination) && write_url(destination, bytes, count, append))
            result = destination;
        return;
    }
    if (destination.type != TypeCode::File && destination.type != TypeCode::String) return;
    if (write_file_bytes(resolve_local_path(destination), bytes, count, append))
        result = destination;
}

// ---- queries ------------------------------------------------------------------------

// A url! stands for the base directory, as every name that is not a file name does.
void native_exists_q(Value& result, Value* args, int) {
    const Value& target = args[0];
    bool named = target.type == TypeCode::File || target.type == TypeCode::String ||
                 target.type == TypeCode::Url;
    make_logic(result, named && path_kind(resolve_local_path(target)) != PathKind::Missing);
}

void native_size_q(Value& result, Value* args, int) {
    const Value& target = args[0];
    make_none(result);
    if (target.type != TypeCode::File && target.type != TypeCode::String) return;
    struct stat st;
    if (stat_path(resolve_local_path(target), st)) make_integer(result, st.st_size);
}

void native_dir_q(Value& result, Value* args, int) {
    const Value& target = args[0];
    // FTP directories are asked of the server by the network client.
    if (target.type == TypeCode::Url) {
        make_logic(result, is_ftp_url(target) && url_is_dir(target));
        return;
    }
    bool is_dir = (target.type == TypeCode::File || target.type == TypeCode::String) &&
                  path_kind(resolve_local_path(target)) == PathKind::Directory;
    make_logic(result, is_dir);
}

// ---- changes ------------------------------------------------------------------------
// None of these reports failure; a script asks exists? afterwards when it needs to know.

void native_make_dir(Value& result, Value* args, int) {
    const Value& path = args[0];
    result = path;
    if (path.type != TypeCode::File && path.type != TypeCode::String) return;
    std::string local = resolve_local_path(path);
    if (!usable(local)) return;
    if (refinement_given(args, "deep")) {
        // Every ancestor first; those already present fail harmlessly. Only "/"
        // separates here: a backslash is an ordinary character in a name.
        for (size_t i = 1; i < local.size(); ++i) {
            if (local[i] != '/') continue;
            ::mkdir(local.substr(0, i).c_str(), 0777);
        }
    }
    ::mkdir(local.c_str(), 0777);
}

// The new name resolves like any other name, not relative to the old file's directory.
void native_rename(Value& result, Value* args, int) {
    const Value& old_name = args[0];
    const Value& new_name = args[1];
    result = old_name;
    if (old_name.type != TypeCode::File || new_name.type != TypeCode::File) return;
    std::string from = resolve_local_path(old_name);
    std::string to = resolve_local_path(new_name);
    if (usable(from) && usable(to)) ::rename(from.c_str(), to.c_str());
}

// Removes a file, or a directory when it is empty; a directory with contents stays.
void native_delete(Value& result, Value* args, int) {
    const Value& target = args[0];
    result = target;
    if (target.type != TypeCode::File) return;
    std::string path = resolve_local_path(target);
    struct stat st;
    if (!usable(path) || ::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode))  // a link to a directory is removed as a link
        ::rmdir(path.c_str());
    else
        ::unlink(path.c_str());
}
