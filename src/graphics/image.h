// Image buffers: the pixels behind every image! value, four bytes per pixel in the order
// red, green, blue, alpha (alpha 0 is opaque), row by row.
#pragma once

#include <cstdint>

struct ImageBuffer {
    int32_t width, height;
    uint8_t* pixels;
};

// A blank (zero-filled, opaque black) image; sizes below 1 become 1.
ImageBuffer* make_image(int w, int h);
