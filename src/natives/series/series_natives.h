// Handlers of the natives implemented in natives/series/, as the native table refers to them.
#pragma once

#include "core/value.h"

// access.cpp: ordinals, pick and poke, navigation, positions and lengths.
void native_first(Value& result, Value* args, int count);
void native_second(Value& result, Value* args, int count);
void native_third(Value& result, Value* args, int count);
void native_fourth(Value& result, Value* args, int count);
void native_fifth(Value& result, Value* args, int count);
void native_sixth(Value& result, Value* args, int count);
void native_seventh(Value& result, Value* args, int count);
void native_eighth(Value& result, Value* args, int count);
void native_ninth(Value& result, Value* args, int count);
void native_tenth(Value& result, Value* args, int count);
void native_last(Value& result, Value* args, int count);
void native_pick(Value& result, Value* args, int count);
void native_poke(Value& result, Value* args, int count);
void native_head(Value& result, Value* args, int count);
void native_tail(Value& result, Value* args, int count);
void native_next(Value& result, Value* args, int count);
void native_back(Value& result, Value* args, int count);
void native_skip(Value& result, Value* args, int count);
void native_at(Value& result, Value* args, int count);
void native_index_q(Value& result, Value* args, int count);
void native_length_q(Value& result, Value* args, int count);
void native_head_q(Value& result, Value* args, int count);
void native_tail_q(Value& result, Value* args, int count);
void native_empty_q(Value& result, Value* args, int count);

// modify.cpp: changes in place, copies, and the natives that evaluate blocks.
void native_insert(Value& result, Value* args, int count);
void native_append(Value& result, Value* args, int count);
// insert's work: `value` (as one element with `only`) `times` times into `target` at its
// index; `result` is the target past what went in (a binary stays at the index).
void insert_value(Value& result, const Value& target, const Value& value, bool only, int64_t times);
void native_change(Value& result, Value* args, int count);
void native_remove(Value& result, Value* args, int count);
void native_clear(Value& result, Value* args, int count);
void native_copy(Value& result, Value* args, int count);
void native_reverse(Value& result, Value* args, int count);
void native_remove_each(Value& result, Value* args, int count);
void native_compose(Value& result, Value* args, int count);
void native_collect(Value& result, Value* args, int count);
void native_keep(Value& result, Value* args, int count);
void native_new_line(Value& result, Value* args, int count);
void native_new_line_q(Value& result, Value* args, int count);

// search.cpp: find and select.
void native_find(Value& result, Value* args, int count);
void native_select(Value& result, Value* args, int count);

// sort.cpp: sort and unique.
void native_sort(Value& result, Value* args, int count);
void native_unique(Value& result, Value* args, int count);

// set_ops.cpp: set operations on blocks, strings and bitsets, extremes of a block.
void native_union(Value& result, Value* args, int count);
void native_intersect(Value& result, Value* args, int count);
void native_difference(Value& result, Value* args, int count);
void native_exclude(Value& result, Value* args, int count);
void native_complement(Value& result, Value* args, int count);
void native_minimum_of(Value& result, Value* args, int count);
void native_maximum_of(Value& result, Value* args, int count);

void native_charset(Value& result, Value* args, int count);

// library_intrinsics.cpp: native forms of the boot library's series functions; attached
// once the library text that defines them has run.
void attach_series_intrinsics();
