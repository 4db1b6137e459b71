// Fuzz target for the image decoders and the header fallback: any bytes must give either
// a refusal or an image within the size limits whose pixels follow the transparency
// convention; small decoded images must survive a PNG round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int w = 0, h = 0;
    if (header_image_size(data, size, &w, &h)) {
        if (w < 1 || h < 1 || w > kMaxDecodedSide || h > kMaxDecodedSide ||
            int64_t{w} * h > kMaxDecodedPixels)
            std::abort();
    }

    DecodedPixels image;
    if (!decode_pixels(data, size, image)) return 0;
    if (!image.pixels || image.width < 1 || image.height < 1 || image.width > kMaxDecodedSide ||
        image.height > kMaxDecodedSide || int64_t{image.width} * image.height > kMaxDecodedPixels)
        std::abort();
    size_t bytes = size_t(image.width) * size_t(image.height) * 4;
    for (size_t i = 0; i < bytes; i += 4) {
        const uint8_t* p = image.pixels + i;
        if (p[3] == 255 && (p[0] | p[1] | p[2])) std::abort();  // transparent has no colour
    }
    if (bytes > (size_t{1} << 16)) return 0;  // round trips of small images only

    std::vector<uint8_t> png;
    if (!encode_png(image.pixels, image.width, image.height, png)) std::abort();
    DecodedPixels again;
    if (!decode_pixels(png.data(), png.size(), again)) std::abort();
    if (again.width != image.width || again.height != image.height ||
        std::memcmp(again.pixels, image.pixels, bytes) != 0)
        std::abort();
    return 0;
}
