// Conversions between datatypes: what `to` does for each target, shared by the to- natives.
#pragma once

#include "core/value.h"

// `out` = `spec` converted to the datatype `target`. A target without conversions, and a
// spec that a target has no rule for, give `spec` itself. Raises invalid-arg for text
// without a number converted to integer! and for a block that describes no date, and
// out-of-range for a block of more than ten components converted to tuple!.
void convert_to(Value& out, TypeCode target, const Value& spec);
