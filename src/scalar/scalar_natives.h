// Handlers of the natives implemented in scalar/, as the native table refers to them.
#pragma once

#include "core/value.h"

// date_time.cpp: the fields of date! and time! in paths (datatype_hooks.h)
void register_date_time_datatypes();

// arithmetic.cpp: arithmetic, sign tests, logic
void native_add(Value& result, Value* args, int count);
// Like native_add above, this and every other native declared here take the same three parameters
// (Value& result, Value* args, int count), the form in which the native table refers to them.
void native_subtract(Value& result, Value* args, int count);
void native_multiply(Value& result, Value* args, int count);
void native_divide(Value& result, Value* args, int count);
void native_remainder(Value& result, Value* args, int count);
void native_power(Value& result, Value* args, int count);
void native_negate(Value& result, Value* args, int count);
void native_absolute(Value& result, Value* args, int count);
void native_even_q(Value& result, Value* args, int count);
void native_odd_q(Value& result, Value* args, int count);
void native_zero_q(Value& result, Value* args, int count);
void native_positive_q(Value& result, Value* args, int count);
void native_negative_q(Value& result, Value* args, int count);
void native_not(Value& result, Value* args, int count);
void native_and(Value& result, Value* args, int count);
void native_or(Value& result, Value* args, int count);
void native_xor(Value& result, Value* args, int count);

// compare.cpp: equality, ordering, minimum and maximum
void native_equal_q(Value& result, Value* args, int count);
void native_not_equal_q(Value& result, Value* args, int count);
void native_strict_equal_q(Value& result, Value* args, int count);
void native_strict_not_equal_q(Value& result, Value* args, int count);
void native_same_q(Value& result, Value* args, int count);
void native_lesser_q(Value& result, Value* args, int count);
void native_greater_q(Value& result, Value* args, int count);
void native_lesser_or_equal_q(Value& result, Value* args, int count);
void native_greater_or_equal_q(Value& result, Value* args, int count);
void native_minimum(Value& result, Value* args, int count);
void native_maximum(Value& result, Value* args, int count);
// date_time.cpp
void native_now(Value& result, Value* args, int count);

// math_natives.cpp
void native_sine(Value& result, Value* args, int count);
void native_cosine(Value& result, Value* args, int count);
void native_tangent(Value& result, Value* args, int count);
void native_arcsine(Value& result, Value* args, int count);
void native_arccosine(Value& result, Value* args, int count);
void native_arctangent(Value& result, Value* args, int count);
void native_exp(Value& result, Value* args, int count);
void native_log_e(Value& result, Value* args, int count);
void native_log_10(Value& result, Value* args, int count);
void native_log_2(Value& result, Value* args, int count);
void native_square_root(Value& result, Value* args, int count);
void native_round(Value& result, Value* args, int count);
void native_random(Value& result, Value* args, int count);
void native_random_seed(Value& result, Value* args, int count);

// checksum.cpp
void native_checksum(Value& result, Value* args, int count);

// compress.cpp
void native_compress(Value& result, Value* args, int count);
void native_decompress(Value& result, Value* args, int count);

// base_encoding.cpp
void native_enbase(Value& result, Value* args, int count);
void native_debase(Value& result, Value* args, int count);
void native_encloak(Value& result, Value* args, int count);
void native_decloak(Value& result, Value* args, int count);
