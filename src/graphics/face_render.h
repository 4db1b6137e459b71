// A face object rendered to an image without any window.
#pragma once

#include "core/value.h"

// Renders the face (an object) and its pane, recursively, into a new image: background
// colour, picture with its colorize effect, the effect's DRAW commands, edge, text in the
// bitmap font. Pixels no step paints stay fully transparent. False, with `out` untouched,
// when `face` is not an object.
bool render_face_to_image(Value& out, const Value& face);
