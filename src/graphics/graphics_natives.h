// Handlers of the natives implemented in graphics/, as the native table refers to them.
#pragma once

#include "core/value.h"

// image_datatype.cpp: make, mold and path fields of image! (datatype_hooks.h)
void register_image_datatype();

// image.cpp: colour spaces
void native_rgb_to_hsv(Value& result, Value* args, int count);
void native_hsv_to_rgb(Value& result, Value* args, int count);

// draw.cpp: the DRAW dialect
void native_draw(Value& result, Value* args, int count);
