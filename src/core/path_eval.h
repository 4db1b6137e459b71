// Path, set-path and get-path evaluation: selecting into objects, series, dates, times,
// pairs, tuples and images, and calling functions with refinements.
#pragma once

#include <cstdint>

#include "core/value.h"

void eval_path(Value& result, const Value& path, const Value& block, int64_t* pos);
void eval_set_path(Value& result, const Value& path, const Value& block, int64_t* pos);
void eval_get_path(Value& result, const Value& path);

// Assignment through a set-word: the bound context only, or the first context on the
// current chain that has the name, else the global context.
void assign_set_word(const Value& set_word, const Value& value);
