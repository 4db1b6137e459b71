// Image file codecs: decoding through stb_image, the header fallback that reads only a
// declared size, and the PNG writer over zlib. The image library is compiled into this
// file alone, restricted to the six formats we read, reading from memory only.
#include "graphics/codecs.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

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
// Zeroed allocations: a JPEG scan may name a Huffman table that no DHT segment defined,
// and the library then reads the table as it was allocated. Zeroed, such a table decodes
// every code as 0 instead of sending the decoder through garbage.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(p, size) std::realloc(p, size)
#define STBI_FREE(p) std::free(p)
#include <stb/stb_image.h>

namespace {

bool size_allowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxDecodedSide && height <= kMaxDecodedSide &&
           width * height <= kMaxDecodedPixels;
}

uint32_t le16(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}
uint32_t be16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}
uint32_t le32(const uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}
uint32_t be32(const uint8_t* p) {
    return be16(p) << 16 | be16(p + 2);
}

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

// The image library (as packaged) trusts the code counts of a JPEG Huffman table and
// writes past the table when they add up to more than 256. This walks the markers the
// way the library reads them and refuses such files before the library sees them. It
// reads every place where the library could meet a DHT segment: segments are skipped by
// their lengths, stray bytes between segments are passed over, and inside entropy-coded
// data every 0xFF not followed by 0x00, a restart marker or more 0xFF ends the data.
bool jpeg_tables_safe(const uint8_t* b, size_t n) {
    // Past the end the library reads zeros.
    auto at = [&](size_t i) -> uint32_t { return i < n ? b[i] : 0; };
    size_t pos = 0;
    if (at(pos) != 0xff) return true;  // not a JPEG to the library
    while (pos < n && b[pos] == 0xff) ++pos;
    if (at(pos) != 0xd8) return true;
    ++pos;
    while (pos < n) {
        if (b[pos] != 0xff) {
            ++pos;  // stray or entropy-coded byte
            continue;
        }
        while (pos < n && b[pos] == 0xff) ++pos;
        if (pos >= n) return true;
        uint32_t marker = b[pos++];
        if (marker == 0x00 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // data, restart
        if (marker == 0xd9) return true;                                     // end of image
        if (marker == 0x01) continue;                                        // no length
        int64_t length = int64_t(at(pos) << 8 | at(pos + 1));
        if (marker == 0xc4) {
            int64_t left = length - 2;
            size_t i = pos + 2;
            while (left > 0) {
                uint32_t q = at(i++);
                if ((q >> 4) > 1 || (q & 15) > 3) return true;  // the library refuses it
                int64_t codes = 0;
                for (int k = 0; k < 16; ++k) codes += at(i++);
                if (codes > 256) return false;
                i += size_t(codes);
                left -= 17 + codes;
            }
            if (left != 0) return true;  // the library refuses it
        }
        if (length < 2) return true;
        pos += size_t(length);
    }
    return true;
}

// No format we read packs more than this many pixels into one byte of file (a 1-bit PNG
// of one colour comes closest, near 8300). The library fills what a truncated file lacks
// with zeros, so without this a few hundred bytes of TGA header could claim, and get, a
// picture of a hundred megabytes.
constexpr int64_t kMaxPixelsPerByte = 16384;

// The library inflates a PNG's image data into a buffer that grows as long as the stream
// goes on, so a small file of highly compressed data could take gigabytes. This inflates
// the data once into a small scratch buffer, only counting, and refuses a stream that
// yields more than the header's size allows or that is not valid deflate data, and an
// IDAT chunk that claims more bytes than the file has left or an empty first one.
bool png_data_size_safe(const uint8_t* b, size_t n) {
    static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (n < 8 || std::memcmp(b, kSignature, 8) != 0) return true;  // not a PNG
    uint64_t limit = 0;
    bool raw_deflate = false;  // the CgBI variant carries no zlib header
    bool header_skipped = false;
    bool idat_seen = false;
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    static thread_local uint8_t scratch[1 << 16];  // off the stack: load may run deep
    uint64_t produced = 0;
    bool safe = true, done = false;
    size_t at = 8;
    while (safe && !done && at + 8 <= n) {
        uint32_t length = be32(b + at);
        const uint8_t* type = b + at + 4;
        const uint8_t* data = b + at + 8;
        size_t available = std::min<size_t>(length, n - at - 8);
        if (std::memcmp(type, "CgBI", 4) == 0) raw_deflate = true;
        if (std::memcmp(type, "IHDR", 4) == 0 && available >= 13) {
            uint64_t w = be32(data), h = be32(data + 4);
            uint64_t depth = data[8], colour = data[9];
            uint64_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
            limit = ((w * channels * depth + 7) / 8 + 1) * h + 4 * h + 64;
        }
        if (std::memcmp(type, "IDAT", 4) == 0) {
            // The library reserves a chunk's declared length before reading it; data the
            // file does not hold would fail there anyway, after a needless huge allocation.
            // An empty first IDAT chunk makes the library copy zero bytes to a null
            // buffer; no encoder writes one.
            if (available < length || (length == 0 && !idat_seen)) {
                safe = false;
                break;
            }
            idat_seen = true;
            if (!raw_deflate && !header_skipped) {
                size_t skip = std::min<size_t>(2, available);  // the zlib header's two bytes
                data += skip, available -= skip;
                header_skipped = skip == 2;
            }
            z.next_in = const_cast<uint8_t*>(data);
            z.avail_in = static_cast<uInt>(available);
            while (z.avail_in > 0) {
                z.next_out = scratch;
                z.avail_out = sizeof scratch;
                int status = inflate(&z, Z_NO_FLUSH);
                produced += sizeof scratch - z.avail_out;
                if (produced > limit) safe = false;
                if (status == Z_STREAM_END) done = true;
                if (status != Z_OK || !safe) break;
            }
            if (z.avail_in > 0 && !done) safe = false;  // not valid deflate data
        }
        if (std::memcmp(type, "IEND", 4) == 0) break;
        at += 12 + size_t(length);
        if (at < size_t(length)) break;  // wrapped
    }
    inflateEnd(&z);
    return safe;
}

}  // namespace

DecodedPixels::~DecodedPixels() {
    if (pixels) stbi_image_free(pixels);
}

bool decode_pixels(const uint8_t* bytes, size_t n, DecodedPixels& out) {
    if (!bytes || n == 0 || n > INT_MAX) return false;
    int len = static_cast<int>(n);
    if (!jpeg_tables_safe(bytes, n)) return false;
    // The header alone tells the size: refuse what is too large before the library
    // allocates for it.
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, len, &width, &height, &channels)) return false;
    if (!size_allowed(width, height)) return false;
    if (int64_t{width} * height > int64_t(n) * kMaxPixelsPerByte) return false;
    if (!png_data_size_safe(bytes, n)) return false;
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

namespace {

bool encode_png_unchecked(const uint8_t* pixels, int width, int height, std::vector<uint8_t>& out) {
    if (!pixels || width < 1 || height < 1) return false;
    size_t row_bytes = 1 + size_t(width) * 4;
    size_t raw_size = row_bytes * size_t(height);
    // The one IDAT chunk's length must fit its 31 bits.
    uLong bound = compressBound(raw_size);
    if (raw_size / row_bytes != size_t(height) || bound > 0x7fffffff) return false;

    // Raw scan lines: filter byte 0, then red, green, blue and an opacity per pixel.
    auto raw = std::make_unique_for_overwrite<uint8_t[]>(raw_size);  // every byte is written below
    const uint8_t* src = pixels;
    uint8_t* dst = raw.get();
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
    if (compress2(o + at + 8, &packed, raw.get(), raw_size, 6) != Z_OK) {
        out.clear();
        return false;
    }
    at = finish_chunk(at, static_cast<uint32_t>(packed));

    std::memcpy(o + at + 4, "IEND", 4);
    at = finish_chunk(at, 0);
    out.resize(at);
    return true;
}

}  // namespace

bool encode_png(const uint8_t* pixels, int width, int height, std::vector<uint8_t>& out) {
    try {
        return encode_png_unchecked(pixels, width, height, out);
    } catch (const std::bad_alloc&) {
        out.clear();  // without memory for the buffers nothing is written
        return false;
    }
}
