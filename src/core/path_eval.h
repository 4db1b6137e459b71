// Path, set-path and get-path evaluation: selecting into objects, series, pairs and
// tuples, into other datatypes through their hooks (datatype_hooks.h), and calling
// functions with refinements.
#pragma once

#include <cstdint>

#include "core/value.h"

void eval_path(Value& result, const Value& path, const Value& block, int64_t* pos);
void eval_set_path(Value& result, const Value& path, const Value& block, int64_t* pos);
void eval_get_path(Value& result, const Value& path);

// The errors of a path segment a datatype does not take: invalid-path (a segment of the
// wrong kind) and no-field (a word that names no field).
[[noreturn]] void raise_invalid_path(const Value& segment);
[[noreturn]] void raise_no_field(const Value& segment);
// True when the segment is the word `name`, in any letter case.
bool segment_is(const Value& segment, const char* name);

// Assignment through a set-word: the bound context only, or the first context on the
// current chain that has the name, else the global context.
void assign_set_word(const Value& set_word, const Value& value);
