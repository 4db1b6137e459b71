// Handlers of the natives implemented in scalar/, as the native table refers to them.
#pragma once

#include "core/value.h"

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
