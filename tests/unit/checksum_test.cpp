// Known values of the checksum algorithms: the 24-bit CRC, the Internet checksum, the
// case-blind table hash, the message digests and the keyed digests.
#include <gtest/gtest.h>

#include <string>

#include "scalar/byte_codecs.h"

namespace {

ByteView view(const std::string& s) {
    return bytes_of(s);
}

std::string hex(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

std::string digest_hex(DigestKind kind, const std::string& data) {
    uint8_t out[kMaxDigestSize];
    size_t n = message_digest(kind, view(data), out);
    return hex(out, n);
}

std::string hmac_hex(DigestKind kind, const std::string& key, const std::string& data) {
    uint8_t out[kMaxDigestSize];
    size_t n = keyed_digest(kind, view(key), view(data), out);
    return hex(out, n);
}

}  // namespace

TEST(Crc24, KnownValues) {
    EXPECT_EQ(crc24(view("abc")), 1664899u);
    EXPECT_EQ(crc24(view("")), 0u);
    // The length takes part in the start value, so a longer run of the same byte differs.
    EXPECT_NE(crc24(view("a")), crc24(view("aa")));
    EXPECT_LE(crc24(view(std::string(1000, '\xff'))), 0xFFFFFFu);
}

TEST(InternetChecksum, KnownValues) {
    struct Case {
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {std::string("\x45\x00", 2), 47871},  // 0xBAFF
        {std::string("\x01", 1), 65279},      // odd byte is the high half of a last word
        {"", 65535},
        // The carries above 16 bits fold back in: 0x0001 + 0xF203 + 0xF4F5 + 0xF6F7.
        {std::string("\x00\x01\xf2\x03\xf4\xf5\xf6\xf7", 8), 0x220D},
        {std::string("\xff\xff\xff\xff", 4), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(internet_checksum(view(c.bytes)), c.expected);
}

TEST(TableHash, KnownValuesAndCaseBlindness) {
    EXPECT_EQ(table_hash(view("Abc")), 2873057822u);
    EXPECT_EQ(table_hash(view("aBC")), 2873057822u);
    EXPECT_EQ(table_hash(view("")), 2912551993u);
    EXPECT_EQ(table_hash(view("Abc")) % 1000, 822u);

    // Longer than one 12-byte block, with Latin-1 letters folded too.
    std::string lower = "the quick brown fox jumps \xe9\xe0\xff\x9a over the lazy dog";
    std::string upper = "THE QUICK BROWN FOX JUMPS \xc9\xc0\x9f\x8a OVER THE LAZY DOG";
    EXPECT_EQ(table_hash(view(lower)), table_hash(view(upper)));
    // The division sign is not a letter and keeps its own value.
    EXPECT_NE(table_hash(view("\xf7")), table_hash(view("\xd7")));
    // Every byte position of the tail counts.
    EXPECT_NE(table_hash(view("abcdefghijklmnopqrstuvw")),
              table_hash(view("abcdefghijklmnopqrstuvx")));
}

TEST(Digests, PublishedVectors) {
    EXPECT_EQ(digest_hex(DigestKind::Md5, "abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(digest_hex(DigestKind::Sha1, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(digest_hex(DigestKind::Md5, ""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(digest_hex(DigestKind::Sha1, ""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Digests, KeyedVectors) {
    EXPECT_EQ(hmac_hex(DigestKind::Md5, std::string(16, '\x0b'), "Hi There"),
              "9294727a3638bb1c13f48ef8158bfc9d");
    EXPECT_EQ(hmac_hex(DigestKind::Sha1, std::string(20, '\x0b'), "Hi There"),
              "b617318655057264e28bc0b6fb378c8ef146be00");
    // A key longer than the 64-byte block is replaced by its digest first.
    std::string long_key(80, '\xaa');
    std::string data = "Test Using Larger Than Block-Size Key - Hash Key First";
    EXPECT_EQ(hmac_hex(DigestKind::Md5, long_key, data), "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd");
    EXPECT_EQ(hmac_hex(DigestKind::Sha1, long_key, data),
              "aa4ae5e15272d00e95705637ce8a3b55ed402112");
    // An empty key is a valid key.
    EXPECT_EQ(hmac_hex(DigestKind::Sha1, "", "").size(), 40u);
}
