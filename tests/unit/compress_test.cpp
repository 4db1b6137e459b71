// The compressed layout (zlib stream plus a little-endian length) and the inflater's
// answers for good, truncated and malformed data; the base 2/16/64 codecs.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "scalar/byte_codecs.h"

namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

std::string compressed(const std::string& data) {
    ByteBuffer out;
    EXPECT_TRUE(compress_bytes(bytes_of(data), out));
    return std::string(out.text());
}

bool inflate(const std::string& data, std::string& out) {
    ByteBuffer buffer;
    bool ok = decompress_bytes(bytes_of(data), buffer);
    out = buffer.text();
    return ok;
}

}  // namespace

TEST(Compress, LayoutEndsWithLength) {
    std::string packed = compressed("aaaa");
    ASSERT_GE(packed.size(), 6u);
    EXPECT_EQ(static_cast<uint8_t>(packed[0]), 0x78);
    EXPECT_EQ(packed.substr(packed.size() - 4), bytes({4, 0, 0, 0}));

    std::string big(300000, 'x');
    packed = compressed(big);
    EXPECT_EQ(packed.substr(packed.size() - 4), bytes({0xE0, 0x93, 0x04, 0}));  // 300000
}

TEST(Compress, RoundTrips) {
    std::mt19937 gen(7);
    std::string noise(200000, '\0');
    for (char& c : noise) c = static_cast<char>(gen());
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    for (const std::string& data : {std::string(), std::string("hello"), noise, text}) {
        std::string out;
        ASSERT_TRUE(inflate(compressed(data), out));
        EXPECT_EQ(out, data);
    }
}

TEST(Decompress, TrailerAndChecksumAreNotRead) {
    // A length trailer claiming far more than the data can hold changes nothing.
    std::string lying = compressed("hello");
    lying.replace(lying.size() - 4, 4, bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    std::string result;
    ASSERT_TRUE(inflate(lying, result));
    EXPECT_EQ(result, "hello");

    // The zlib stream alone, without Adler-32 or length, still inflates.
    std::string packed = compressed("hello world");
    std::string out;
    ASSERT_TRUE(inflate(packed.substr(0, packed.size() - 8), out));
    EXPECT_EQ(out, "hello world");
    // A wrong Adler-32 value is not noticed either.
    packed[packed.size() - 5] ^= 0x55;
    ASSERT_TRUE(inflate(packed, out));
    EXPECT_EQ(out, "hello world");
}

TEST(Decompress, StoredBlocks) {
    std::string out;
    // Final stored block of 5 bytes: length 5, complement 0xFFFA.
    ASSERT_TRUE(inflate(bytes({0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF}) + "hello", out));
    EXPECT_EQ(out, "hello");
    // Complement that does not match.
    EXPECT_FALSE(inflate(bytes({0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFE}) + "hello", out));
    // Length running past the data.
    EXPECT_FALSE(inflate(bytes({0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF}) + "hel", out));
    // A block that is not final, with nothing after it.
    EXPECT_FALSE(inflate(bytes({0x78, 0x01, 0x00, 0x05, 0x00, 0xFA, 0xFF}) + "hello", out));
}

TEST(Decompress, RefusesMalformedData) {
    std::string out;
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"too short", bytes({0x78})},
        {"wrong first byte", bytes({0x00, 0x00})},
        {"header only", bytes({0x78, 0x9C})},
        {"reserved block type", bytes({0x78, 0x9C, 0x07, 0x00})},
        // Fixed codes: a match of length 3 at distance 1 before any output exists.
        {"distance before the start", bytes({0x78, 0x9C, 0x03, 0x02, 0x00, 0x00})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(inflate(c.data, out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    // Every truncation of a good stream before its final block fails.
    std::string packed = compressed(std::string(5000, 'q') + "tail of the text");
    for (size_t cut = 2; cut + 8 < packed.size() - 4; ++cut)
        EXPECT_FALSE(inflate(packed.substr(0, cut), out)) << "cut at " << cut;
}

TEST(BaseEncoding, Encode) {
    EXPECT_EQ(encode_base(bytes_of("ab"), 64), "YWI=");
    EXPECT_EQ(encode_base(bytes_of("abc"), 64), "YWJj");
    EXPECT_EQ(encode_base(bytes_of("a"), 64), "YQ==");
    EXPECT_EQ(encode_base(bytes_of(""), 64), "");
    EXPECT_EQ(encode_base(bytes_of("ab"), 16), "6162");
    EXPECT_EQ(encode_base(bytes_of(bytes({0xAF})), 16), "AF");
    EXPECT_EQ(encode_base(bytes_of(bytes({0x0F})), 2), "00001111");
    EXPECT_EQ(encode_base(bytes_of("ab"), 85), "YWI=");  // any other base is 64
}

TEST(BaseEncoding, DecodeIsLenient) {
    struct Case {
        const char* text;
        int64_t base;
        std::string expected;
    } cases[] = {
        {"YW Jj", 64, "abc"},
        {"YWI=", 64, "ab"},
        {"Y\nW\r\nI=\t", 64, "ab"},
        {"Y", 64, ""},  // six bits make no byte
        {"6g61", 16, bytes({0x60, 0x61})},
        {"g6", 16, bytes({0x06})},  // a bad first digit counts as 0
        {"616", 16, "a"},           // odd last digit dropped
        {"6", 16, ""},
        {"af", 16, bytes({0xAF})},
        {"0100 0001 01", 2, "A"},  // blanks skipped, leftover bits dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_base(bytes_of(c.text), c.base), c.expected)
            << c.text << " base " << c.base;
    // Every byte value survives a round trip in each base.
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    for (int64_t base : {2, 16, 64})
        EXPECT_EQ(decode_base(bytes_of(encode_base(bytes_of(all), base)), base), all);
}
