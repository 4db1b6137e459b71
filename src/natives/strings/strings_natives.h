// Handlers of the natives implemented in natives/strings/, as the native table refers to them.
#pragma once

#include "core/value.h"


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
