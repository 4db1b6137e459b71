// Mold and form: values to text. Mold writes source text the scanner reads back; form
// writes plain text (strings without quotes, blocks without brackets).
#pragma once

#include <string>

#include "core/kernel_seams.h"
#include "core/value.h"

// MoldMode is declared in core/kernel_seams.h.

// Appends the text of `v` to the text series `out`.
void mold_value(Series* out, const Value& v, MoldMode mode);
// A new string! holding the text of `v`.
void mold_to_string(Value& out, const Value& v, MoldMode mode);
// The text of `v` as a C++ string (form by default), for the console, files and messages.
// mold_to_text(v, mode = Form), declared in core/kernel_seams.h.
