// Handlers of the natives implemented in natives/series/, as the native table refers to them.
#pragma once

#include "core/value.h"


void native_charset(Value& result, Value* args, int count);
