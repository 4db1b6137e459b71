// The DRAW dialect's entry for the code that paints faces: one run of a command block
// into an image.
#pragma once

#include "core/value.h"
#include "graphics/image.h"

// Resets the process-wide drawing state and the pen state, then reads `commands` (a block,
// from its index) and paints into `image`. Does nothing when the image has no pixels or
// `commands` is not a block. Never raises a script error: what it does not understand it
// skips.
void run_draw(ImageBuffer* image, const Value& commands);
