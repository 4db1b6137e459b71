// Replacing a file's whole contents without ever leaving it empty, cut short or changed
// in owner, permissions, ACLs or extended attributes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

// Writes all of `n` bytes to `fd`, going on after interrupted writes.
bool write_fully(int fd, const uint8_t* bytes, int64_t n);

// Replaces the regular file `target` (a resolved name, not a symbolic link; `old` its
// status, or null when it does not exist yet) with `bytes`. The new contents are always
// complete somewhere before the old ones are given up:
// - normally a new file beside the target is written, given the old file's owner, mode
//   and extended attributes (ACLs among them), and renamed over it, so the name shows
//   either the old contents or the new;
// - a file with other hard links, or one whose directory cannot be written, or whose
//   owner or attributes a new file could not take over, is rewritten in place (so every
//   name and every attribute stays), after a full copy of the new contents has been
//   written to a staging file; should the rewrite be cut off, that copy remains.
// A new file is made unnamed (O_TMPFILE) and named only when complete, so a process
// killed while writing leaves nothing behind.
bool replace_file_contents(const std::string& target, const struct stat* old, const uint8_t* bytes,
                           int64_t n);
