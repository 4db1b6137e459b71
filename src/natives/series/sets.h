// Bitset construction shared by `charset`, `make bitset!` and `to bitset!`.
#pragma once

#include "core/value.h"

// A new 256-bit set built from a string, a block of characters and ranges, a binary (its
// bytes are the set's bytes) or a bitset (copied); anything else gives the empty set.
void make_bitset_from(Value& out, const Value& spec);
