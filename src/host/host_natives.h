// Handlers of the natives implemented in host/, as the native table refers to them.
#pragma once

#include "core/value.h"

// help.cpp
void native_help(Value& result, Value* args, int count);

// console.cpp
void native_quit(Value& result, Value* args, int count);
void native_halt(Value& result, Value* args, int count);
// The library's read-line, behind input and ask.
void native_read_line(Value& result, Value* args, int count);
