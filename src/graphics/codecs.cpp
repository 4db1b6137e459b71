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
#include <system_error>
#include <thread>
#include <vector>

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

// One scan line filtered for the PNG encoder. The filter kept is the one whose bytes,
// read as signed, add up to the least (the usual choice of encoders), judged on one pixel
// in four; filtered lines compress faster and smaller than raw ones.
class LineFilter {
  public:
    explicit LineFilter(size_t line_bytes)
        : n_(line_bytes), prior_(line_bytes, 0), out_(1 + line_bytes) {}

    // Makes `line` the line before the next one filtered.
    void prime(const uint8_t* line) { std::memcpy(prior_.data(), line, n_); }

    // Filters `line` (four bytes per pixel) against the line before it and answers the
    // filter byte followed by the filtered bytes, 1 + line_bytes of them.
    const uint8_t* filter(const uint8_t* line) {
        const uint8_t* up = prior_.data();
        auto cost = [](int d) { return std::abs(static_cast<int8_t>(static_cast<uint8_t>(d))); };
        uint64_t costs[5] = {};
        for (size_t i = 0; i < n_; i += (i & 3) == 3 ? 13 : 1) {
            int x = line[i], b = up[i];
            int a = i >= 4 ? line[i - 4] : 0;
            int c = i >= 4 ? up[i - 4] : 0;
            costs[0] += cost(x);
            costs[1] += cost(x - a);
            costs[2] += cost(x - b);
            costs[3] += cost(x - ((a + b) >> 1));
            costs[4] += cost(x - paeth(a, b, c));
        }
        int best = 0;
        for (int k = 1; k < 5; ++k)
            if (costs[k] < costs[best]) best = k;

        uint8_t* out = out_.data();
        out[0] = static_cast<uint8_t>(best);
        ++out;
        // The first pixel has nothing to its left (a and c are 0).
        size_t lead = std::min<size_t>(4, n_);
        switch (best) {
            case 0:
                std::memcpy(out, line, n_);
                break;
            case 1:
                std::memcpy(out, line, lead);
                for (size_t i = 4; i < n_; ++i)
                    out[i] = static_cast<uint8_t>(line[i] - line[i - 4]);
                break;
            case 2:
                for (size_t i = 0; i < n_; ++i) out[i] = static_cast<uint8_t>(line[i] - up[i]);
                break;
            case 3:
                for (size_t i = 0; i < lead; ++i)
                    out[i] = static_cast<uint8_t>(line[i] - (up[i] >> 1));
                for (size_t i = 4; i < n_; ++i)
                    out[i] = static_cast<uint8_t>(line[i] - ((line[i - 4] + up[i]) >> 1));
                break;
            default:
                for (size_t i = 0; i < lead; ++i) out[i] = static_cast<uint8_t>(line[i] - up[i]);
                for (size_t i = 4; i < n_; ++i)
                    out[i] = static_cast<uint8_t>(line[i] - paeth(line[i - 4], up[i], up[i - 4]));
                break;
        }
        std::memcpy(prior_.data(), line, n_);
        return out_.data();
    }

  private:
    // The neighbour nearest to a + b - c: left, above, or above left, in that order on ties.
    static int paeth(int a, int b, int c) {
        int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }

    size_t n_;
    std::vector<uint8_t> prior_;  // the line before, unfiltered; zeros above the first
    std::vector<uint8_t> out_;    // the filter byte and the filtered line
};

// The scan lines [first, end) of an image, filtered and deflated at level 6 as a raw
// stream of their own: the final part ends the deflate data, the others end on a byte
// boundary with the data flushed, so that the parts joined in order are one stream. A part
// after the first starts from the same 32 KiB of history the part before leaves, worked
// out again from the lines before it (the filter depends only on a line and the one
// above), so it compresses as the lines would in a single stream.
struct DeflatedPart {
    std::vector<uint8_t> bytes;
    uLong adler = 1;  // Adler-32 of the part's uncompressed bytes
    size_t length = 0;
    bool ok = false;
};

void deflate_lines(const uint8_t* pixels, int width, int first, int end, bool final,
                   DeflatedPart& part) try {
    size_t line_bytes = size_t(width) * 4;
    size_t row_bytes = 1 + line_bytes;
    std::vector<uint8_t> line(line_bytes);
    auto convert = [&](int y) {
        // Red, green, blue and an opacity per pixel.
        const uint8_t* src = pixels + size_t(y) * line_bytes;
        uint8_t* dst = line.data();
        for (int x = 0; x < width; ++x, src += 4, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = static_cast<uint8_t>(255 - src[3]);
        }
        return line.data();
    };
    LineFilter filter(line_bytes);
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    struct End {
        z_stream* z;
        ~End() { deflateEnd(z); }
    } ending{&z};
    constexpr size_t kWindow = 32768;
    if (first > 0) {
        int lines = static_cast<int>(std::min<size_t>(first, kWindow / row_bytes + 1));
        int from = first - lines;
        if (from > 0) filter.prime(convert(from - 1));
        std::vector<uint8_t> history;
        for (int y = from; y < first; ++y) {
            const uint8_t* filtered = filter.filter(convert(y));
            history.insert(history.end(), filtered, filtered + row_bytes);
        }
        size_t keep = std::min(history.size(), kWindow);
        if (deflateSetDictionary(&z, history.data() + history.size() - keep,
                                 static_cast<uInt>(keep)) != Z_OK)
            return;
    }
    uint8_t chunk[1 << 16];
    for (int y = first; y <= end; ++y) {
        bool last = y == end;
        int flush = !last ? Z_NO_FLUSH : final ? Z_FINISH : Z_SYNC_FLUSH;
        if (!last) {
            const uint8_t* filtered = filter.filter(convert(y));
            part.adler = adler32(part.adler, filtered, static_cast<uInt>(row_bytes));
            part.length += row_bytes;
            z.next_in = const_cast<uint8_t*>(filtered);
            z.avail_in = static_cast<uInt>(row_bytes);
        }
        int status;
        do {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR) return;
            part.bytes.insert(part.bytes.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }
    part.ok = true;
} catch (const std::bad_alloc&) {
    part.ok = false;
}

// A large picture is deflated as two parts at once, one on a thread of its own; each
// part is most of the work of writing it.
constexpr size_t kPartedBytes = size_t{4} << 20;

bool encode_png_unchecked(const uint8_t* pixels, int width, int height, std::vector<uint8_t>& out) {
    if (!pixels || width < 1 || height < 1) return false;
    size_t line_bytes = size_t(width) * 4;
    size_t row_bytes = 1 + line_bytes;
    size_t raw_size = row_bytes * size_t(height);
    // The one IDAT chunk's length must fit its 31 bits.
    uLong bound = compressBound(raw_size);
    if (raw_size / row_bytes != size_t(height) || bound > 0x7fffffff) return false;

    static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    out.clear();
    // Room for the worst case (signature, IHDR, IDAT, IEND) is reserved, not written:
    // only the pages the data fills are ever touched.
    out.reserve(8 + 25 + 12 + bound + 12);
    out.assign(kSignature, kSignature + 8);

    // A chunk is its data length, type, data, and the CRC-32 of type and data: begun with
    // room for its data, ended once the data is in place after it.
    auto begin_chunk = [&](const char* type, size_t length) {
        size_t at = out.size();
        out.resize(at + 8 + length);
        std::memcpy(out.data() + at + 4, type, 4);
        return at;
    };
    auto end_chunk = [&](size_t at) {
        auto length = static_cast<uint32_t>(out.size() - at - 8);
        put_be32(out.data() + at, length);
        uint8_t crc[4];
        put_be32(crc, static_cast<uint32_t>(crc32(0L, out.data() + at + 4, 4 + length)));
        out.insert(out.end(), crc, crc + 4);
    };

    size_t at = begin_chunk("IHDR", 13);
    uint8_t* ihdr = out.data() + at + 8;
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr + 4, static_cast<uint32_t>(height));
    ihdr[8] = 8;   // bit depth
    ihdr[9] = 6;   // truecolour with alpha
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // the per-line filter byte
    ihdr[12] = 0;  // not interlaced
    end_chunk(at);

    // The scan lines are filtered one at a time and deflated as they come, in two parts
    // side by side when the picture is large and a second processor is there.
    bool parted =
        raw_size >= kPartedBytes && height >= 2 && std::thread::hardware_concurrency() > 1;
    int middle = parted ? height / 2 : height;
    DeflatedPart parts[2];
    if (parted) {
        try {
            std::thread second(
                [&] { deflate_lines(pixels, width, middle, height, true, parts[1]); });
            deflate_lines(pixels, width, 0, middle, false, parts[0]);
            second.join();
        } catch (const std::system_error&) {
            parted = false;  // no thread to be had: one part after all
            middle = height;
        }
    }
    if (!parted) deflate_lines(pixels, width, 0, height, true, parts[0]);
    if (!parts[0].ok || (parted && !parts[1].ok)) {
        out.clear();
        return false;
    }
    // A zlib stream: its header (deflate, 32 KiB window, the default level's mark), the
    // parts, and the Adler-32 of everything they hold.
    at = begin_chunk("IDAT", 2);
    out[at + 8] = 0x78;
    out[at + 9] = 0x9c;
    uLong adler = parts[0].adler;
    for (int k = 0; k < (parted ? 2 : 1); ++k) {
        out.insert(out.end(), parts[k].bytes.begin(), parts[k].bytes.end());
        if (k > 0)
            adler = adler32_combine(adler, parts[k].adler, static_cast<z_off_t>(parts[k].length));
    }
    uint8_t check[4];
    put_be32(check, static_cast<uint32_t>(adler));
    out.insert(out.end(), check, check + 4);
    end_chunk(at);

    end_chunk(begin_chunk("IEND", 0));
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
