// Objects and the constructors that build values from specs: make_object (shared by
// `make`, `construct` and `with`) and the date reader of `make date!`.
#pragma once

#include "core/value.h"

// A new object: a context whose parent is the current context, holding the prototype's
// fields (series copied deeply, functions cloned onto the new object) or, without a
// prototype, just `self`; then the spec block's set-words become fields and the spec is
// evaluated with the new context current. `prototype` may be null.
void make_object_value(Value& out, const Value& spec, const Value* prototype);

// Reads day, month and year (or year, month, day), an optional time of day and an
// optional zone from a block or paren, from its index. False when the cells do not
// describe a date; `out` is then unchanged.
bool date_from_block(Value& out, const Value& block);
