// File names to operating-system paths, and the pure path-text helpers that the path
// natives and the file, load and save code share.
#pragma once

#include <string>
#include <string_view>

#include "core/value.h"

// The directory relative names start from: the text of system/script/path when that is a
// file!, else "./". Never empty; a separator is added when the text lacks one at its end.
std::string script_base_directory();

// The operating-system path of a file! or string! value (its text from the index):
// absolute names ("/..." or "\...", or a drive form "x:...") are used unchanged; the
// empty name, "." and "./" give the base directory; any other name is appended to the
// base directory. Every other value gives the base directory.
std::string resolve_local_path(const Value& v);

// `text` made absolute (relative names start from the base directory, which itself starts
// from the working directory when relative) with "." and ".." segments and repeated
// slashes removed. No trailing slash except for the root. Empty when the working
// directory is needed and cannot be obtained.
std::string clean_path_text(std::string_view text);

// True for a name that asks for a directory listing: it ends with "/" or "\", or its
// last segment is "." or "..".
bool names_directory(std::string_view path);
