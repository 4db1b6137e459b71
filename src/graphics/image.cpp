// Image buffers: creation, pixel reads and writes for pick, poke and paths, the bridges to
// the file codecs for load and save, and the colour-space natives. Pixels live in
// pointer-free collector memory.
#include "graphics/image.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/errors.h"
#include "graphics/codecs.h"
#include "graphics/graphics_natives.h"
#include "io/files.h"

namespace {

// Larger requests end in a script error rather than an allocation the machine cannot give.
constexpr uint64_t kMaxImageBytes = uint64_t{1} << 31;

// A buffer of w by h pixels, uninitialised; null when too large or memory runs out.
ImageBuffer* allocate_image(int w, int h) {
    if (w < 1 || h < 1) return nullptr;
    uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
    if (bytes > kMaxImageBytes) return nullptr;
    auto* pixels = static_cast<uint8_t*>(gc_alloc_atomic(bytes));
    if (!pixels) return nullptr;
    ImageBuffer* image = gc_new<ImageBuffer>();
    image->width = w;
    image->height = h;
    image->pixels = pixels;
    return image;
}

uint8_t clamp_byte(int64_t n) {
    return n < 0 ? 0 : n > 255 ? 255 : static_cast<uint8_t>(n);
}

}  // namespace

ImageBuffer* make_image(int w, int h) {
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    ImageBuffer* image = allocate_image(w, h);
    if (!image) raise_error("no-memory");
    std::memset(image->pixels, 0, uint64_t(w) * uint64_t(h) * 4);
    return image;
}

ImageBuffer* make_image_from_pixels(int w, int h, const uint8_t* pixels) {
    if (!pixels) return nullptr;
    ImageBuffer* image = allocate_image(w, h);
    if (image) std::memcpy(image->pixels, pixels, uint64_t(w) * uint64_t(h) * 4);
    return image;
}

void make_image_value(Value& out, ImageBuffer* image) {
    clear_cell(out);
    out.type = TypeCode::Image;
    out.p.ptr.image = image;
}

bool read_pixel(Value& out, const ImageBuffer* image, int64_t n) {
    if (n < 1 || n > image_pixel_total(image)) return false;
    make_tuple_n(out, image->pixels + (n - 1) * 4, 4);
    return true;
}

bool write_pixel(ImageBuffer* image, int64_t n, const Value& value) {
    if (n < 1 || n > image_pixel_total(image)) return false;
    uint8_t* p = image->pixels + (n - 1) * 4;
    if (value.type == TypeCode::Tuple) {
        p[0] = value.p.bytes[0];
        p[1] = value.p.bytes[1];
        p[2] = value.p.bytes[2];
        p[3] = tuple_length(value) >= 4 ? value.p.bytes[3] : 0;
        return true;
    }
    if (value.type == TypeCode::Integer) {
        p[0] = p[1] = p[2] = clamp_byte(value.p.i);
        p[3] = 0;
        return true;
    }
    return false;
}

bool decode_image_value(Value& out, const uint8_t* bytes, int64_t n) {
    if (!bytes || n <= 0) return false;
    DecodedPixels decoded;
    if (decode_pixels(bytes, static_cast<size_t>(n), decoded)) {
        ImageBuffer* image = make_image_from_pixels(decoded.width, decoded.height, decoded.pixels);
        if (!image) return false;
        make_image_value(out, image);
        return true;
    }
    int w = 0, h = 0;
    if (!header_image_size(bytes, static_cast<size_t>(n), &w, &h)) return false;
    // What the header declares is blank, opaque black; without memory for it the image
    // is empty rather than an error.
    ImageBuffer* image = allocate_image(w, h);
    if (image) std::memset(image->pixels, 0, uint64_t(w) * uint64_t(h) * 4);
    make_image_value(out, image);
    return true;
}

bool write_png_file(const std::string& path, const ImageBuffer* image) {
    if (!image_has_pixels(image)) return false;
    std::vector<uint8_t> png;
    if (!encode_png(image->pixels, image->width, image->height, png)) return false;
    return write_file_bytes(path, png.data(), static_cast<int64_t>(png.size()), false);
}

// ---- colour spaces ------------------------------------------------------------------
// Hue, saturation and value each take a byte: the hue's 360 degrees are spread over 0..255.

void native_rgb_to_hsv(Value& result, Value* args, int) {
    const Value& rgb = args[0];
    if (rgb.type != TypeCode::Tuple) {
        result = rgb;
        return;
    }
    double r = rgb.p.bytes[0] / 255.0;
    double g = rgb.p.bytes[1] / 255.0;
    double b = rgb.p.bytes[2] / 255.0;
    double max = std::fmax(r, std::fmax(g, b));
    double min = std::fmin(r, std::fmin(g, b));
    double delta = max - min;
    double s = max == 0 ? 0 : delta / max;
    double hue = 0;
    if (delta > 0) {
        if (max == r)
            hue = 60 * (g - b) / delta;
        else if (max == g)
            hue = 60 * ((b - r) / delta + 2);
        else
            hue = 60 * ((r - g) / delta + 4);
        if (hue < 0) hue += 360;
        if (hue == 0) hue = 360;  // a red hue sits at the top of the range
    }
    uint8_t out[3] = {static_cast<uint8_t>(hue * 255 / 360), static_cast<uint8_t>(s * 255 + 0.0001),
                      static_cast<uint8_t>(max * 255 + 0.0001)};
    make_tuple_n(result, out, 3);
}

void native_hsv_to_rgb(Value& result, Value* args, int) {
    const Value& hsv = args[0];
    if (hsv.type != TypeCode::Tuple) {
        result = hsv;
        return;
    }
    double h = hsv.p.bytes[0] * 360.0 / 255;
    double s = hsv.p.bytes[1] / 255.0;
    double v = hsv.p.bytes[2] / 255.0;
    double k = v * s;
    double q = k * (1 - std::fabs(std::fmod(h / 60, 2) - 1));
    double m = v - k;
    double c[3];
    if (h < 60) {
        c[0] = k, c[1] = q, c[2] = 0;
    } else if (h < 120) {
        c[0] = q, c[1] = k, c[2] = 0;
    } else if (h < 180) {
        c[0] = 0, c[1] = k, c[2] = q;
    } else if (h < 240) {
        c[0] = 0, c[1] = q, c[2] = k;
    } else if (h < 300) {
        c[0] = q, c[1] = 0, c[2] = k;
    } else {
        c[0] = k, c[1] = 0, c[2] = q;
    }
    uint8_t out[3];
    for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>((c[i] + m) * 255 + 0.5);
    make_tuple_n(result, out, 3);
}
