// Image file codecs on plain memory: decoding (PNG, JPEG, BMP, GIF, PSD, TGA), the size
// that a file header declares when the pixels cannot be decoded, and PNG encoding.
// Pixels here are in the image layout: red, green, blue, then a transparency byte
// (0 opaque, 255 fully transparent). Nothing here touches interpreter values, so the
// codecs can be tested and fuzzed on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Larger images are refused (by the decoder and by the header fallback alike) rather than
// allocated: a few bytes of header must not cost gigabytes. The fuzz build lowers the
// limits so that each input runs in microseconds; the code paths are the same.
#ifdef TAVOK_SMALL_IMAGE_LIMITS
constexpr int kMaxDecodedSide = 2048;
constexpr int64_t kMaxDecodedPixels = int64_t{1} << 18;
#else
constexpr int kMaxDecodedSide = 16384;
constexpr int64_t kMaxDecodedPixels = int64_t{1} << 27;
#endif

// Pixels decoded from a file; `pixels` holds width * height * 4 bytes and is released by
// the destructor.
struct DecodedPixels {
    int width = 0;
    int height = 0;
    uint8_t* pixels = nullptr;

    DecodedPixels() = default;
    DecodedPixels(const DecodedPixels&) = delete;
    DecodedPixels& operator=(const DecodedPixels&) = delete;
    ~DecodedPixels();
};

// Decodes the bytes with the image library, four 8-bit channels (16-bit samples keep their
// high byte), rows top first. A pixel with no opacity at all comes out as 0.0.0.255.
// False when the bytes are not an image the library reads or the image is too large.
bool decode_pixels(const uint8_t* bytes, size_t n, DecodedPixels& out);

// The size declared by a GIF, PNG, BMP or JPEG header, for bytes the decoder refused.
// Sizes below 1 read as 1. False when the bytes have no such header or the size is over
// the limits above.
bool header_image_size(const uint8_t* bytes, size_t n, int* width, int* height);

// A whole PNG file (8-bit truecolour with alpha, one IDAT chunk, no row filters, deflate
// level 6) for `width * height` pixels in the image layout. False when a size is below 1
// or compression fails.
bool encode_png(const uint8_t* pixels, int width, int height, std::vector<uint8_t>& out);
