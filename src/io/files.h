// Whole-file reading and writing and directory listing on operating-system paths, shared
// by the file natives and by load, save and the script reader.
#pragma once

#include <cstdint>
#include <string>

#include "core/series.h"
#include "core/value.h"

enum class PathKind { Missing, File, Directory };

// What a status query on `path` reports (following symbolic links).
PathKind path_kind(const std::string& path);

// The absolute form of `path` as the operating system gives it, or `path` itself when
// that fails. Used in messages.
std::string absolute_path_text(const std::string& path);

// Reads the file at `path` into a new series of `kind` (Bytes or Text), at most `limit`
// bytes when `limit` is not negative. The bytes go straight into the series' own buffer,
// sized from the file's length, so a file costs its size in memory once. Null when the
// file cannot be opened or read (a directory included) or memory runs out.
Series* read_file_series(const std::string& path, SeriesKind kind, int64_t limit = -1);

// A block of file! names for the entries of the directory at `path` (without "." and
// ".."; directories end in "/"), in the order the system gives them. False when the
// directory cannot be opened.
bool list_directory(Value& out, const std::string& path);

// Writes `n` bytes to the file at `path`. Appending adds to the end (creating the file).
// Replacing writes a temporary file in the same directory and renames it over the old
// one, so a write that fails part way leaves the old contents whole; the new file keeps
// the old one's permissions. Special files (devices, pipes) and files with several hard
// links are written in place. False when the file cannot be opened or written.
bool write_file_bytes(const std::string& path, const uint8_t* bytes, int64_t n, bool append);

// Reads a URL through the network client chosen by its scheme: a string!, a binary!
// with `binary`, a block of lines with `lines`, a listing or a block of messages, or none
// when the resource cannot be had.
void read_url(Value& out, const Value& url, bool binary, bool lines);
// Writes to a URL through the network client; false when it cannot be written.
bool write_url(const Value& url, const uint8_t* bytes, int64_t n, bool append);
// True when a URL names a directory on its server (ftp:// only).
bool url_is_dir(const Value& url);

// A block of the lines of `text`: split at LF, a CR before the LF dropped, a last piece
// without LF kept when it is not empty.
void split_text_lines(Value& out, const uint8_t* text, int64_t n);
