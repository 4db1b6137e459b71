// The scanner: source text to values. One pass, one value at a time; it never fails.
// Malformed input becomes some value (usually a word) or ends the enclosing block.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/value.h"

// Scans the whole text into a new block (index 0, tail_newline set). When the block starts
// with the word `tavok` (any letter case) followed by a block, those two values are removed;
// `header`, when given, receives that block or none.
void scan_text(Value& out, std::string_view text, Value* header = nullptr);

// Reads one value at `*cursor` (advancing it) into `out`. Returns false at the end of the
// text and at a `]` or `)` (which is consumed): the end marker.
bool scan_value(Value& out, const char** cursor, const char* end);

// Character classes shared with other readers of source text. A NUL byte ends the text,
// so it delimits too; skip_blanks skips blanks and ';' comments.
bool is_delimiter(unsigned char c);
void skip_blanks(const char** cursor, const char* end);
