// Handlers of the natives implemented in natives/parse/, as the native table refers to them.
#pragma once

#include "core/value.h"

// parse.cpp: the parse dialect and the splitting forms of parse/all.
void native_parse(Value& result, Value* args, int count);
