// Image values: the pixel buffer behind an image! cell, its constructors, pixel access,
// and the bridges between image values and image files.
#pragma once

#include <cstdint>
#include <string>

#include "core/image_buffer.h"
#include "core/value.h"

// A colour without transparency: every primitive that paints writes it opaque.
struct Rgb {
    uint8_t r, g, b;
};

// A blank (zero-filled, opaque black) image; sizes below 1 become 1. Raises no-memory
// when the buffer would pass what one image may hold.
ImageBuffer* make_image(int w, int h);
// An image holding a copy of `w * h * 4` bytes of `pixels` (already in the layout above).
// Null when a size is below 1, the buffer would be too large, or memory runs out.
ImageBuffer* make_image_from_pixels(int w, int h, const uint8_t* pixels);

// The image! cell for a buffer (null gives an empty image).
void make_image_value(Value& out, ImageBuffer* image);

// True when the image has pixels to read or paint.
inline bool image_has_pixels(const ImageBuffer* image) {
    return image && image->pixels && image->width > 0 && image->height > 0;
}

inline int64_t image_pixel_total(const ImageBuffer* image) {
    return image_has_pixels(image) ? int64_t{image->width} * image->height : 0;
}

// The four bytes of pixel (x, y); the caller checks the bounds.
inline uint8_t* pixel_at(const ImageBuffer* image, int x, int y) {
    return image->pixels + (int64_t{y} * image->width + x) * 4;
}

// Reads pixel n (1-based, row by row) as a four-component tuple; false when n is outside
// the image. A pixel always has four components, a fully transparent one included.
bool read_pixel(Value& out, const ImageBuffer* image, int64_t n);
// Sets pixel n (1-based) from a tuple (its first three components, and its fourth as the
// transparency when it has one, else opaque) or an integer (a grey level, opaque). False
// when n is outside the image or the value is neither.
bool write_pixel(ImageBuffer* image, int64_t n, const Value& value);

// Decodes image file bytes into an image value. Bytes the decoder cannot read but whose
// header declares a size give a blank image of that size. False (and `out` untouched)
// when the bytes are no image.
bool decode_image_value(Value& out, const uint8_t* bytes, int64_t n);
// Writes the image as a PNG file; false when the image is empty, compression fails or
// the file cannot be written.
bool write_png_file(const std::string& path, const ImageBuffer* image);
