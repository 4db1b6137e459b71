// Handlers of the natives implemented in core/, as the native table refers to them.
#pragma once

#include "core/value.h"

// Errors and non-local exits.
void native_try(Value& result, Value* args, int count);
void native_attempt(Value& result, Value* args, int count);
void native_disarm(Value& result, Value* args, int count);
void native_catch(Value& result, Value* args, int count);
void native_throw(Value& result, Value* args, int count);
void native_break(Value& result, Value* args, int count);
void native_return(Value& result, Value* args, int count);
void native_exit(Value& result, Value* args, int count);

// Function values.
void native_func(Value& result, Value* args, int count);
void native_does(Value& result, Value* args, int count);
void native_native(Value& result, Value* args, int count);
void native_action(Value& result, Value* args, int count);
void native_op(Value& result, Value* args, int count);
void native_routine(Value& result, Value* args, int count);
void native_infix(Value& result, Value* args, int count);
void native_apply(Value& result, Value* args, int count);

