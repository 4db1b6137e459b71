// Script files and the natives that move values between text, files and memory: reading
// and scanning a script, the main script's header and directory in system/script, do of
// strings and files, load and save.
#pragma once

#include <string>

#include "core/value.h"

// Reads the file at the operating-system path `path` whole and scans it, up to its first
// NUL byte, into `body`. `header`, when given, receives the header block (none when the
// file has none). Raises cannot-open with the path when the file cannot be read.
void scan_script_file(Value& body, const std::string& path, Value* header = nullptr);

// Stores the main script's header in system/script/header and its title (the value after
// the last `title:` that is a string, file or url; "Untitled" without one) in
// system/script/title. Does nothing unless system and system/script are objects.
void set_script_header(const Value& header);

// Sets system/script/path to the absolute directory of the script file `path` (a file!
// ending in "/"), so relative names in the script find files next to it.
void set_script_path(const std::string& path);

// do of a string: scans the text from its index and evaluates it.
void do_string(Value& result, const Value& text);
// do of a file!: resolves the name, reads and scans the script (cannot-open when it cannot
// be read) and evaluates its body. system/script stays as it is.
void do_file(Value& result, const Value& file);
