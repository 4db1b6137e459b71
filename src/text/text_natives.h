// Handlers of the natives implemented in text/, as the native table refers to them.
#pragma once

#include "core/value.h"

// mold_natives.cpp
void native_mold(Value& result, Value* args, int count);
void native_form(Value& result, Value* args, int count);
void native_print(Value& result, Value* args, int count);
void native_prin(Value& result, Value* args, int count);
void native_probe(Value& result, Value* args, int count);

// script_file.cpp
void native_load(Value& result, Value* args, int count);
void native_save(Value& result, Value* args, int count);
