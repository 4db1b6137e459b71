// Value comparison: every comparing operation (find, sort, switch, the set operations,
// the comparison natives) goes through these two routines.
#pragma once

#include "core/value.h"

// Equality; strict compares letter case and datatype exactly, lax does not.
bool values_equal(const Value& a, const Value& b, bool strict);
// Ordering: negative, zero or positive.
int compare_values(const Value& a, const Value& b, bool strict);
