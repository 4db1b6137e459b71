// Conversions between datatypes that other subsystems reuse (`make` builds tuples and
// pairs through them).
#pragma once

#include "core/value.h"

void convert_to_tuple(Value& out, const Value& v);
void convert_to_pair(Value& out, const Value& v);
