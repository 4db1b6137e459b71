// Text measured with the system's own fixed character-width tables, so that layout code
// gets the same numbers on every machine, with a display or without one.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/value.h"

// The measuring font of a face: its size and whether it is monospaced.
struct MeasureFont {
    int size;  // font/size when a positive integer, else 12
    bool mono;
    int line_height;  // 14 when the face gives no usable size
};
MeasureFont measure_font_of(const Value& face);

// Advance of one byte at a font size.
int char_advance(unsigned char c, int size, bool mono);
// Line height at a font size.
int line_height_of(int size);
// Sum of the plain advances of a run of bytes (no overlap), as the caret is placed.
int64_t plain_width(const MeasureFont& font, const uint8_t* bytes, int64_t n);
// Width of a run of bytes: the first byte's advance, then each later byte's advance less 2
// (never below 0).
int64_t string_width(const MeasureFont& font, std::string_view bytes);

// The native font a face asks for: name, pixel height, weight and slant.
struct FontSpec {
    char name[128];
    int height;
    bool bold, italic, underline;
};
FontSpec font_spec_of(const Value& face);
