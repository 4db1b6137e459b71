// The payload of an image! cell: a pixel buffer in collected memory. What images do
// (making, molding, pixels, paths, codecs, painting) is in graphics/.
#pragma once

#include <cstdint>

// Four bytes per pixel in the order red, green, blue, alpha; alpha is a transparency
// (0 opaque, 255 fully transparent). Rows run top to bottom, pixels left to right, with
// no padding between rows.
struct ImageBuffer {
    int32_t width, height;
    uint8_t* pixels;
};
