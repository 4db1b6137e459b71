// Scanned texts kept in a compact form made at build time, so that the boot texts are
// not scanned again at every start. Loading the form gives exactly the block the scanner
// gives for the text: the same values, flags and line breaks, and the same symbols,
// interned in the order the scanner would intern them.
//
// The form of a text: its symbols (every name the scan interned, in the order it
// interned them), then the block, cell by cell. The build makes it from the texts it
// embeds (host/prescan_tool.cpp); each form carries the hash of the text it was made
// from, and a text whose hash differs is scanned as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/value.h"

// One prescanned text, as the build embeds it.
struct PrescannedText {
    const char* name;
    const char* text_hash;  // of the text it was made from (see BootText)
    const uint8_t* form;
    size_t size;
};

// The embedded table, ended by a row whose name is null; null when the program was
// linked without one (test runners), which then scan every text.
const PrescannedText* prescanned_texts();
// The row of `table` (null: none) for the text `name` whose hash is `text_hash`, or null
// when the table has none or its row was made from another text.
const PrescannedText* find_prescanned(const PrescannedText* table, const char* name,
                                      const char* text_hash);

// The form of `block`, the result of scanning a text; `symbols` are the names the scan
// interned, in order. False when the block holds something the form cannot carry (a
// bound word, a shared series, a datatype the scanner never makes).
bool write_prescanned(std::string& form, const Value& block, const uint32_t* symbols,
                      size_t symbol_count);
// Builds the block from a form. False, with `out` unchanged, when the form is damaged.
bool read_prescanned(Value& out, const uint8_t* form, size_t size);
// Whether two scanned values are the same to the last detail the scanner sets: type,
// flags, symbol, payload and, for series, kind, length, tail line break, origin and
// contents, deeply.
bool same_scanned(const Value& a, const Value& b);
