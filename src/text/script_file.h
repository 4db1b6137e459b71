// Script files: reading a file of source text into a block and running it.
#pragma once

#include "core/value.h"

// `do` of a file!: resolves the path, reads and scans the file (cannot-open with the path
// text when it cannot be read) and evaluates the body. system/script is left unchanged.
void do_file(Value& result, const Value& file);
