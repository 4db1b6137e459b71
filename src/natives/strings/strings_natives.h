// Handlers of the natives implemented in natives/strings/, as the native table refers to them.
#pragma once

#include "core/value.h"

// Conversions (conversions.cpp).
void native_to(Value& result, Value* args, int count);
// Each handler in this header shares one signature: its value goes into result and its arguments
// come from args. The handlers shown in arithmetic.cpp read args[0] and args[1] directly and
// ignore the count.
void native_to_logic(Value& result, Value* args, int count);
void native_to_integer(Value& result, Value* args, int count);
void native_to_decimal(Value& result, Value* args, int count);
void native_to_char(Value& result, Value* args, int count);
void native_to_tuple(Value& result, Value* args, int count);
void native_to_pair(Value& result, Value* args, int count);
void native_to_string(Value& result, Value* args, int count);
void native_to_binary(Value& result, Value* args, int count);
void native_to_block(Value& result, Value* args, int count);
void native_to_word(Value& result, Value* args, int count);
void native_to_set_word(Value& result, Value* args, int count);
void native_to_get_word(Value& result, Value* args, int count);
void native_to_lit_word(Value& result, Value* args, int count);
void native_to_refinement(Value& result, Value* args, int count);
void native_to_paren(Value& result, Value* args, int count);
void native_to_path(Value& result, Value* args, int count);
void native_to_set_path(Value& result, Value* args, int count);
void native_to_get_path(Value& result, Value* args, int count);
void native_to_lit_path(Value& result, Value* args, int count);
void native_to_file(Value& result, Value* args, int count);
void native_to_url(Value& result, Value* args, int count);
void native_to_email(Value& result, Value* args, int count);
void native_to_issue(Value& result, Value* args, int count);
void native_to_tag(Value& result, Value* args, int count);
void native_to_object(Value& result, Value* args, int count);
void native_to_datatype(Value& result, Value* args, int count);
void native_to_time(Value& result, Value* args, int count);
void native_to_date(Value& result, Value* args, int count);
void native_to_money(Value& result, Value* args, int count);
void native_to_bitset(Value& result, Value* args, int count);
void native_to_hash(Value& result, Value* args, int count);
void native_to_list(Value& result, Value* args, int count);
void native_to_map(Value& result, Value* args, int count);
void native_to_typeset(Value& result, Value* args, int count);
void native_as_string(Value& result, Value* args, int count);
void native_as_binary(Value& result, Value* args, int count);
void native_to_hex(Value& result, Value* args, int count);

// string_natives.cpp: text-specific natives and the integer shift.
void native_trim(Value& result, Value* args, int count);
void native_uppercase(Value& result, Value* args, int count);
void native_lowercase(Value& result, Value* args, int count);
void native_split(Value& result, Value* args, int count);
void native_dehex(Value& result, Value* args, int count);
void native_join(Value& result, Value* args, int count);
void native_rejoin(Value& result, Value* args, int count);
void native_reform(Value& result, Value* args, int count);
void native_replace(Value& result, Value* args, int count);
void native_entab(Value& result, Value* args, int count);
void native_detab(Value& result, Value* args, int count);
void native_shift(Value& result, Value* args, int count);
