// Mold and form: values to text. Mold writes source text the scanner reads back; form
// writes plain text (strings without quotes, blocks without brackets).
#pragma once

#include <string>

#include "core/value.h"

enum class MoldMode { Mold, Form };

// Appends the text of `v` to the text series `out`.
void mold_value(Series* out, const Value& v, MoldMode mode);
// A new string! holding the text of `v`.
void mold_to_string(Value& out, const Value& v, MoldMode mode);
// The text of `v` as a C++ string (form by default), for the console, files and messages.
std::string mold_to_text(const Value& v, MoldMode mode = MoldMode::Form);
