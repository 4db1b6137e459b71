// A face object rendered to an image without any window.
#pragma once

#include "core/value.h"

// Renders the face (an object) and its pane, recursively, into a new image: background
// colour, picture with its colorize effect, the effect's DRAW commands, edge, text in the
// bitmap font. Pixels no step paints stay fully transparent. False, with `out` untouched,
// when `face` is not an object.
bool render_face_to_image(Value& out, const Value& face);

// The DRAW commands of an effect: `draw` followed by a block, or by a word whose value is
// one (in the word's own context, else the global one); or the `draw` field of an effect
// object. Null when there are none.
const Value* face_draw_commands(const Value& effect);
