// Image values: the pixel buffer behind an image! cell.
#pragma once

#include <cstdint>

// Four bytes per pixel in the order red, green, blue, alpha; alpha is a transparency
// (0 opaque, 255 fully transparent). Rows run top to bottom, pixels left to right.
struct ImageBuffer {
    int32_t width, height;
    uint8_t* pixels;
};

// A blank (zero-filled, opaque black) image; sizes below 1 become 1.
ImageBuffer* make_image(int w, int h);
