// The scanner: source text to values. One pass, one value at a time; it never fails.
// Malformed input becomes some value (usually a word) or ends the enclosing block.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/kernel_seams.h"
#include "core/value.h"

// Scans the whole text into a new block (index 0, tail_newline set). When the block starts
// with the word `tavok` (any letter case) followed by a block, those two values are removed;
// `header`, when given, receives that block or none.
// `report`, when given, names the text's entry in the source table, which every block
// scanned records, and learns whether the text ended inside a value.
struct ScanReport {
    uint16_t origin = 0;  // in: the source table entry of the text (0: none)
    // Out: offset of the opener of the outermost block, paren or braced string that the
    // text ends inside; npos when every value is closed.
    size_t unclosed = std::string_view::npos;
    // Out: offset of a `]` or `)` that closes nothing and so ends the text early (what
    // follows it is not read); npos when there is none.
    size_t stray_closer = std::string_view::npos;
};
// scan_text(out, text, header, report) is declared in core/kernel_seams.h.

// Skips `count` values from `offset` in `text` (as the block starting there would hold
// them) and gives the offset where the next value starts.
size_t offset_of_value(std::string_view text, size_t offset, int64_t count);

// Reads one value at `*cursor` (advancing it) into `out`. Returns false at the end of the
// text and at a `]` or `)` (which is consumed): the end marker.
bool scan_value(Value& out, const char** cursor, const char* end);

// Character classes shared with other readers of source text. A NUL byte ends the text,
// so it delimits too; skip_blanks skips blanks and ';' comments.
bool is_delimiter(unsigned char c);
void skip_blanks(const char** cursor, const char* end);
