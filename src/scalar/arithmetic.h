// The arithmetic dispatcher over the scalar datatypes.
#pragma once

#include "core/value.h"

// a + b, with the same rules as the add native (raises cannot-use for unsupported pairs).
void arith_add(Value& out, const Value& a, const Value& b);
