// Image codecs on bytes: the PNG writer's file layout, round trips through the decoder,
// the conversion to transparency, 16-bit samples, bottom-up BMP rows, and the header
// fallback with its size limits.
#include "graphics/codecs.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/value.h"
#include "graphics/image.h"

namespace {

const bool kCollectorReady = (gc_start(), true);

using Bytes = std::vector<uint8_t>;

uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void put_be32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void put_chunk(Bytes& out, const char* type, const Bytes& data) {
    put_be32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, uint32_t(crc32(0, out.data() + start, uInt(4 + data.size()))));
}

// A PNG written the way other programs write them: any bit depth and colour type, the
// scan lines given with their filter bytes.
Bytes make_png(int width, int height, int depth, int colour_type, const Bytes& raw,
               bool with_data = true) {
    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes ihdr;
    put_be32(ihdr, uint32_t(width));
    put_be32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {uint8_t(depth), uint8_t(colour_type), 0, 0, 0});
    put_chunk(png, "IHDR", ihdr);
    if (with_data) {
        uLongf n = compressBound(raw.size());
        Bytes packed(n);
        compress2(packed.data(), &n, raw.data(), raw.size(), 9);
        packed.resize(n);
        put_chunk(png, "IDAT", packed);
    }
    put_chunk(png, "IEND", {});
    return png;
}

bool decode(const Bytes& bytes, DecodedPixels& out) {
    return decode_pixels(bytes.data(), bytes.size(), out);
}

TEST(Codecs, PngFileLayout) {
    // Opaque red, then a pixel of transparency 64 (opacity 191).
    const uint8_t pixels[8] = {255, 0, 0, 0, 10, 20, 30, 64};
    Bytes png;
    ASSERT_TRUE(encode_png(pixels, 2, 1, png));
    const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    ASSERT_EQ(std::memcmp(png.data(), signature, 8), 0);

    // Walk the chunks, checking every CRC: IHDR, one IDAT, IEND, nothing after.
    std::vector<std::string> types;
    Bytes idat;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        uint32_t length = be32(&png[at]);
        ASSERT_LE(at + 12 + length, png.size());
        std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        types.push_back(type);
        uint32_t crc = uint32_t(crc32(0, &png[at + 4], 4 + length));
        EXPECT_EQ(be32(&png[at + 8 + length]), crc) << type;
        if (type == "IHDR") {
            ASSERT_EQ(length, 13u);
            EXPECT_EQ(be32(&png[at + 8]), 2u);
            EXPECT_EQ(be32(&png[at + 12]), 1u);
            const uint8_t rest[5] = {8, 6, 0, 0, 0};
            EXPECT_EQ(std::memcmp(&png[at + 16], rest, 5), 0);
        }
        if (type == "IDAT") idat.assign(&png[at + 8], &png[at + 8 + length]);
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    // The scan line: filter 0, then colour and opacity per pixel; a level-6 zlib stream.
    ASSERT_GE(idat.size(), 2u);
    EXPECT_EQ(idat[0], 0x78);
    EXPECT_EQ(idat[1], 0x9c);
    uint8_t raw[32];
    uLongf n = sizeof raw;
    ASSERT_EQ(uncompress(raw, &n, idat.data(), idat.size()), Z_OK);
    const uint8_t expected[9] = {0, 255, 0, 0, 255, 10, 20, 30, 191};
    ASSERT_EQ(n, 9u);
    EXPECT_EQ(std::memcmp(raw, expected, 9), 0);

    EXPECT_FALSE(encode_png(pixels, 0, 1, png));
}

TEST(Codecs, PngRoundTrip) {
    std::mt19937 rng(3);
    const int w = 37, h = 23;
    Bytes pixels(w * h * 4);
    for (auto& b : pixels) b = uint8_t(rng());
    for (int i = 0; i < 20; ++i) pixels[size_t(rng() % (w * h)) * 4 + 3] = 255;
    Bytes png;
    ASSERT_TRUE(encode_png(pixels.data(), w, h, png));
    DecodedPixels back;
    ASSERT_TRUE(decode(png, back));
    ASSERT_EQ(back.width, w);
    ASSERT_EQ(back.height, h);
    for (int i = 0; i < w * h; ++i) {
        const uint8_t* p = &pixels[i * 4];
        const uint8_t* q = back.pixels + i * 4;
        if (p[3] == 255) {
            // Fully transparent pixels come back without colour.
            EXPECT_EQ(q[0] | q[1] | q[2], 0) << i;
            EXPECT_EQ(q[3], 255) << i;
        } else {
            EXPECT_EQ(std::memcmp(p, q, 4), 0) << i;
        }
    }
}

TEST(Codecs, DecodesWhatOtherWritersMake) {
    // 16-bit RGBA keeps the high byte of each sample; a Paeth-filtered row included.
    Bytes raw16 = {0, 0x12, 0x34, 0xab, 0xcd, 0x56, 0x78, 0xff, 0xff,
                   4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    DecodedPixels deep;
    ASSERT_TRUE(decode(make_png(1, 2, 16, 6, raw16), deep));
    const uint8_t expected16[8] = {0x12, 0xab, 0x56, 0, 0x12, 0xab, 0x56, 0};
    EXPECT_EQ(std::memcmp(deep.pixels, expected16, 8), 0);

    // Grey with alpha: a zero opacity drops the colour.
    DecodedPixels grey;
    ASSERT_TRUE(decode(make_png(2, 1, 8, 4, {0, 200, 255, 90, 0}), grey));
    const uint8_t expected_grey[8] = {200, 200, 200, 0, 0, 0, 0, 255};
    EXPECT_EQ(std::memcmp(grey.pixels, expected_grey, 8), 0);

    // A 24-bit BMP is stored bottom row first, blue before red; rows come out top first.
    Bytes bmp = {'B', 'M'};
    auto le32 = [&](uint32_t v) {
        for (int s = 0; s < 32; s += 8) bmp.push_back(uint8_t(v >> s));
    };
    auto le16 = [&](uint16_t v) { bmp.insert(bmp.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    le32(54 + 16), le32(0), le32(54);
    le32(40), le32(2), le32(2), le16(1), le16(24), le32(0), le32(16), le32(0), le32(0), le32(0),
        le32(0);
    bmp.insert(bmp.end(), {0, 0, 255, 0, 255, 0, 0, 0});      // bottom row: red, green
    bmp.insert(bmp.end(), {255, 0, 0, 255, 255, 255, 0, 0});  // top row: blue, white
    DecodedPixels bitmap;
    ASSERT_TRUE(decode(bmp, bitmap));
    const uint8_t expected_bmp[16] = {0, 0, 255, 0, 255, 255, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0};
    EXPECT_EQ(std::memcmp(bitmap.pixels, expected_bmp, 16), 0);

    // A one-pixel GIF whose only colour is its transparent one.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a',  1, 0, 1, 0,   0x80, 0, 0,   255, 255,
                       255, 0,   0,   0,   '!', 0xf9, 4, 1, 0, 0,   0,    0, ',', 0,   0,
                       0,   0,   1,   0,   1,   0,    0, 2, 2, 'D', 1,    0, ';'};
    DecodedPixels clear;
    ASSERT_TRUE(decode(gif, clear));
    const uint8_t transparent[4] = {0, 0, 0, 255};
    EXPECT_EQ(std::memcmp(clear.pixels, transparent, 4), 0);
}

struct HeaderCase {
    const char* name;
    Bytes bytes;
    int width, height;  // 0: no image
};

Bytes padded(Bytes head, size_t size) {
    head.resize(std::max(head.size(), size), 0);
    return head;
}

TEST(Codecs, HeaderFallback) {
    Bytes jpeg = {255, 216, 255, 224, 0, 4, 0, 0, 255, 194, 0, 11, 8, 1, 224, 2, 128, 3, 0, 0};
    Bytes png_head = make_png(300, 200, 8, 6, {}, false);
    png_head.resize(33);
    const HeaderCase cases[] = {
        {"truncated GIF", padded({'G', 'I', 'F', '8', '9', 'a', 32, 0, 16, 0}, 11), 32, 16},
        {"GIF of size 0", padded({'G', 'I', 'F', '8', '7', 'a'}, 11), 1, 1},
        {"short G text", padded({'G', 'o'}, 20), 0, 0},
        {"long G text", padded({'G', 'o'}, 40), 0, 0},
        {"PNG header without data", png_head, 300, 200},
        {"137 without PNG", padded({137, 'P', 'N', 'X'}, 30), 0, 0},
        {"BMP of negative height",
         padded({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,
                 0,   0,   0, 0, 0, 7, 0, 0, 0, 0xfb, 0xff, 0xff, 0xff},
                27),
         7, 5},
        {"B without M", padded({'B', 'X'}, 30), 0, 0},
        {"JPEG with an SOF2 frame", jpeg, 640, 480},
        {"JPEG without a frame", padded({255, 216, 255, 224, 0, 1}, 30), 0, 0},
        {"four bytes", {255, 216, 255, 192}, 0, 0},
        {"GIF wider than the limit", padded({'G', 'I', 'F', '8', '9', 'a', 0x01, 0x41, 1, 0}, 11),
         0, 0},
        {"GIF too large in all", padded({'G', 'I', 'F', '8', '9', 'a', 0, 0x40, 0, 0x40}, 11), 0,
         0},
    };
    for (const HeaderCase& c : cases) {
        int w = 0, h = 0;
        bool found = header_image_size(c.bytes.data(), c.bytes.size(), &w, &h);
        EXPECT_EQ(found, c.width > 0) << c.name;
        if (found && c.width > 0) {
            EXPECT_EQ(w, c.width) << c.name;
            EXPECT_EQ(h, c.height) << c.name;
        }
        DecodedPixels unused;
        EXPECT_FALSE(decode(c.bytes, unused)) << c.name;
    }
}

TEST(Codecs, ImageValuesFromBytes) {
    // Decodable bytes give their pixels; a bare header gives a blank image of its size.
    const uint8_t pixels[4] = {1, 2, 3, 0};
    Bytes png;
    ASSERT_TRUE(encode_png(pixels, 1, 1, png));
    Value image;
    ASSERT_TRUE(decode_image_value(image, png.data(), int64_t(png.size())));
    ASSERT_EQ(image.type, TypeCode::Image);
    EXPECT_EQ(std::memcmp(image.p.ptr.image->pixels, pixels, 4), 0);

    Bytes gif = padded({'G', 'I', 'F', '8', '9', 'a', 32, 0, 16, 0}, 11);
    ASSERT_TRUE(decode_image_value(image, gif.data(), int64_t(gif.size())));
    const ImageBuffer* blank = image.p.ptr.image;
    ASSERT_TRUE(image_has_pixels(blank));
    EXPECT_EQ(blank->width, 32);
    EXPECT_EQ(blank->height, 16);
    EXPECT_EQ(blank->pixels[32 * 16 * 4 - 1], 0);

    // A PNG whose header claims more than an image may hold is no image at all.
    Bytes huge = make_png(20000, 20000, 8, 6, {0});
    Value none;
    EXPECT_FALSE(decode_image_value(none, huge.data(), int64_t(huge.size())));
    const char text[] = "print 1";
    EXPECT_FALSE(decode_image_value(none, reinterpret_cast<const uint8_t*>(text), 7));
}

// Small files may not claim large amounts of memory: neither image data that inflates
// past what the PNG header allows, nor a TGA header whose pixels the file cannot hold.
TEST(Codecs, ResourceLimits) {
    DecodedPixels image;
    EXPECT_FALSE(decode(make_png(1, 1, 8, 6, Bytes(10 << 20, 0)), image));
    // Legitimately tiny files of large pictures still decode: one grey level, 2048 square.
    Bytes grey;
    for (int y = 0; y < 2048; ++y) {
        grey.push_back(y == 0 ? 0 : 2);  // then each row "the same as the one above"
        grey.insert(grey.end(), 2048, y == 0 ? 77 : 0);
    }
    ASSERT_TRUE(decode(make_png(2048, 2048, 8, 0, grey), image));
    EXPECT_EQ(image.pixels[2048 * 2048 * 4 - 4], 77);

    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x1e, 0xda, 0x0f, 24, 0};
    tga.resize(232, 15);
    EXPECT_FALSE(decode(tga, image));
    tga[12] = 8, tga[13] = 0, tga[14] = 4, tga[15] = 0;  // 8x4 fits in the file
    EXPECT_TRUE(decode(tga, image));
}

// Every seed of the decoder's fuzz corpus, the inputs that once broke the image library
// among them, decodes or is refused without harm, in this build with its assertions on.
TEST(Codecs, FuzzSeedsAndRegressions) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(TAVOK_SOURCE_DIR) / "tests/fuzz/corpus/image";
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        DecodedPixels image;
        bool decoded = decode(bytes, image);
        std::string name = entry.path().filename().string();
        bool whole_file = name.ends_with(".png") || name.ends_with(".jpg") ||
                          name.ends_with(".gif") || name.ends_with(".bmp") ||
                          name.ends_with(".tga") || name.ends_with(".psd");
        if (whole_file) {
            EXPECT_TRUE(decoded) << name;
        }
        if (name == "jpeg-huffman-over-256") {
            EXPECT_FALSE(decoded);
        }
        ++seen;
    }
    EXPECT_GE(seen, 18);
}

}  // namespace
