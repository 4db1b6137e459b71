// Handlers of the natives implemented in core/, as the native table refers to them.
#pragma once

#include "core/value.h"


void native_make(Value& result, Value* args, int count);
void native_construct(Value& result, Value* args, int count);
void native_with(Value& result, Value* args, int count);
