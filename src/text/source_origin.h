// Where blocks scanned from script files came from. Each file scanned gets an entry in a
// table that keeps its name and text; every block scanned from it records the entry and
// the offset of its first value (Series::origin_file, origin_offset), which costs the
// scanner two stores per block. The error report reads them back: rescanning the block's
// text up to a position gives the line of the value there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/series.h"

// An entry for the file named `name` with the text `text` (the same name and text share
// one); 0 when the table is full.
uint16_t register_source(const std::string& name, std::string_view text);

// The file and the 1-based line of the value at `position` of the block `s`, when `s` was
// scanned from a file; false otherwise.
bool source_place(const Series* s, int64_t position, std::string* file, int* line);
