// Image file codecs: decoding through stb_image, the header fallback that reads only a
// declared size, and the PNG writer over zlib. The image library is compiled into this
// file alone, restricted to the six formats we read, reading from memory only.
#include "graphics/codecs.h"

#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_PSD
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS kMaxDecodedSide
#include <stb/stb_image.h>

namespace {

bool size_allowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxDecodedSide && height <= kMaxDecodedSide &&
           width * height <= kMaxDecodedPixels;
}

uint32_t le16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Start-of-frame markers SOF0 to SOF3 carry the frame's height and width.
bool jpeg_frame_size(const uint8_t* b, size_t n, int64_t* width, int64_t* height) {
    if (n < 2 || b[0] != 255 || b[1] != 216) return false;
    size_t off = 2;
    while (off + 9 < n) {
        if (b[off] != 255) {
            ++off;
            continue;
        }
        uint8_t marker = b[off + 1];
        if (marker >= 192 && marker <= 195) {
            *height = be16(b + off + 5);
            *width = be16(b + off + 7);
            return true;
        }
        uint32_t length = be16(b + off + 2);
        if (length <= 1) return false;
        off += length + 2;
    }
    return false;
}

// The size the header declares, before sizes below 1 become 1; false without a header.
bool declared_size(const uint8_t* b, size_t n, int64_t* width, int64_t* height) {
    if (n > 10 && std::memcmp(b, "GIF8", 4) == 0) {
        *width = le16(b + 6);
        *height = le16(b + 8);
        return true;
    }
    if (n > 10 && b[0] == 'G') return n > 24 && jpeg_frame_size(b, n, width, height);
    if (n >= 25 && b[0] == 137) {
        if (std::memcmp(b + 1, "PNG", 3) != 0) return false;
        *width = be32(b + 16);
        *height = be32(b + 20);
        return true;
    }
    if (n > 26 && b[0] == 'B') {
        if (b[1] != 'M') return false;
        *width = static_cast<int32_t>(le32(b + 18));
        int64_t h = static_cast<int32_t>(le32(b + 22));
        *height = h < 0 ? -h : h;
        return true;
    }
    if (n <= 4) return false;
    return jpeg_frame_size(b, n, width, height);
}

}  // namespace

DecodedPixels::~DecodedPixels() {
    if (pixels) stbi_image_free(pixels);
}

bool decode_pixels(const uint8_t* bytes, size_t n, DecodedPixels& out) {
    if (!bytes || n == 0 || n > INT_MAX) return false;
    int len = static_cast<int>(n);
    // The header alone tells the size: refuse what is too large before the library
    // allocates for it.
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, len, &width, &height, &channels)) return false;
    if (!size_allowed(width, height)) return false;
    uint8_t* pixels = stbi_load_from_memory(bytes, len, &width, &height, &channels, 4);
    if (!pixels) return false;
    if (!size_allowed(width, height)) {
        stbi_image_free(pixels);
        return false;
    }
    // The library gives alpha as an opacity; images keep a transparency. A pixel with no
    // opacity at all keeps no colour either.
    uint8_t* p = pixels;
    uint8_t* end = pixels + int64_t{width} * height * 4;
    for (; p < end; p += 4) {
        if (p[3] == 0) {
            p[0] = p[1] = p[2] = 0;
            p[3] = 255;
        } else {
            p[3] = static_cast<uint8_t>(255 - p[3]);
        }
    }
    if (out.pixels) stbi_image_free(out.pixels);
    out.width = width;
    out.height = height;
    out.pixels = pixels;
    return true;
}

bool header_image_size(const uint8_t* bytes, size_t n, int* width, int* height) {
    if (!bytes) return false;
    int64_t w = 0, h = 0;
    if (!declared_size(bytes, n, &w, &h)) return false;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (!size_allowed(w, h)) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool encode_png(const uint8_t* pixels, int width, int height, std::vector<uint8_t>& out) {
    if (!pixels || width < 1 || height < 1) return false;
    size_t row_bytes = 1 + size_t(width) * 4;
    size_t raw_size = row_bytes * size_t(height);
    // The one IDAT chunk's length must fit its 31 bits.
    uLong bound = compressBound(raw_size);
    if (raw_size / row_bytes != size_t(height) || bound > 0x7fffffff) return false;

    // Raw scan lines: filter byte 0, then red, green, blue and an opacity per pixel.
    std::vector<uint8_t> raw(raw_size);
    const uint8_t* src = pixels;
    uint8_t* dst = raw.data();
    for (int y = 0; y < height; ++y) {
        *dst++ = 0;
        for (int x = 0; x < width; ++x, src += 4, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = static_cast<uint8_t>(255 - src[3]);
        }
    }

    static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    // signature, IHDR (12 + 13), IDAT header and CRC (12), IEND (12)
    out.assign(8 + 25 + 12 + bound + 12, 0);
    uint8_t* o = out.data();
    std::memcpy(o, kSignature, 8);

    // A chunk is its data length, type, data, and the CRC-32 of type and data.
    auto finish_chunk = [&](size_t at, uint32_t length) {
        put_be32(o + at, length);
        uLong crc = crc32(0L, o + at + 4, 4 + length);
        put_be32(o + at + 8 + length, static_cast<uint32_t>(crc));
        return at + 12 + length;
    };

    size_t at = 8;
    std::memcpy(o + at + 4, "IHDR", 4);
    uint8_t* ihdr = o + at + 8;
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr + 4, static_cast<uint32_t>(height));
    ihdr[8] = 8;   // bit depth
    ihdr[9] = 6;   // truecolour with alpha
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // no filtering beyond the per-row byte
    ihdr[12] = 0;  // not interlaced
    at = finish_chunk(at, 13);

    std::memcpy(o + at + 4, "IDAT", 4);
    uLongf packed = bound;
    if (compress2(o + at + 8, &packed, raw.data(), raw_size, 6) != Z_OK) {
        out.clear();
        return false;
    }
    at = finish_chunk(at, static_cast<uint32_t>(packed));

    std::memcpy(o + at + 4, "IEND", 4);
    at = finish_chunk(at, 0);
    out.resize(at);
    return true;
}
