// Bitsets: construction shared by `charset`, `make bitset!` and `to bitset!`, and the
// membership test of search and parse.
#pragma once

#include <cstdint>

#include "core/series.h"
#include "core/value.h"

// A new 256-bit set built from a string, a block of characters and ranges, a binary (its
// bytes are the set's bytes) or a bitset (copied); anything else gives the empty set.
void make_bitset_from(Value& out, const Value& spec);

// True when the bit of byte `c` is set in a bitset value (bits past its data are clear).
inline bool bitset_has(const Value& bits, uint8_t c) {
    const Series* s = series_of(bits);
    int64_t at = c >> 3;
    return at < s->length && (s->data.bytes[at] >> (c & 7)) & 1;
}
