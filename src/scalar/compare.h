// Value comparison: every comparing operation (find, sort, switch, the set operations,
// the comparison natives) goes through these two routines.
#pragma once

#include "core/kernel_seams.h"
#include "core/value.h"

// Equality. Strings and binaries compare their bytes (letter case counts), words their
// spellings ignoring letter case. Lax equality also lets an integer equal a decimal of
// the same value; strict equality never equates values of different datatypes.
// values_equal(a, b, strict) is declared in core/kernel_seams.h.

// Ordering: -1, 0 or 1. Values with no ordering between them (blocks, mixed series,
// unrelated datatypes) answer 0. Ordering has a single form; `strict` changes nothing
// and exists for callers that pass one flag to both routines.
int compare_values(const Value& a, const Value& b, bool strict = false);

// Identity: two strings, binaries, blocks, parens, files, urls, emails, issues or tags
// (in any mix) are the same when they share one series at one position; any other
// values are the same when they are strictly equal.
bool values_same(const Value& a, const Value& b);
