// Image buffers: width, height and four bytes per pixel (red, green, blue, alpha), where
// alpha is a transparency: 0 is opaque, 255 fully transparent.
#pragma once

#include <cstdint>

struct ImageBuffer { int32_t width, height; uint8_t* pixels; };
