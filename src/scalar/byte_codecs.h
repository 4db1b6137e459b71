// Byte-level algorithms behind checksum, compress, decompress, enbase and debase.
// They work on plain buffers and know nothing of values, so the natives stay thin and
// the codecs can be tested and fuzzed on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A run of bytes; text and binary data alike.
using ByteView = std::basic_string_view<uint8_t>;

inline ByteView bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The interpreter's 24-bit CRC (polynomial 0x864CFB, seeded with the length and the first
// byte); 0 for empty data.
uint32_t crc24(ByteView data);

// The Internet checksum: one's complement of the one's-complement sum of big-endian 16-bit
// words; an odd last byte is padded with 0. Empty data gives 0xFFFF.
uint32_t internet_checksum(ByteView data);

// The table hash used by checksum/hash: lookup2 over the bytes folded to upper case
// (ASCII and the Latin-1 letters), so letters of either case hash alike.
uint32_t table_hash(ByteView data);

enum class DigestKind { Md5, Sha1 };

constexpr size_t kMaxDigestSize = 20;
inline size_t digest_size(DigestKind kind) {
    return kind == DigestKind::Md5 ? 16 : 20;
}

// Writes the digest of `data` into `out` (room for kMaxDigestSize) and returns its size,
// or 0 when the system's crypto library cannot be opened.
size_t message_digest(DigestKind kind, ByteView data, uint8_t* out);
// HMAC of `data` under `key`, as message_digest.
size_t keyed_digest(DigestKind kind, ByteView key, ByteView data, uint8_t* out);
// The run-time name of that crypto library.
const char* crypto_library_name();

// A growable malloc'd byte buffer for codec output. Growing does not clear the new room,
// so a generous first size costs address space, not work.
struct ByteBuffer {
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;

    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    // Makes room for at least `n` bytes in all; false when memory runs out.
    bool reserve(size_t n);
    void clear() { size = 0; }
    ByteView view() const { return {data, size}; }
    std::string_view text() const { return {reinterpret_cast<const char*>(data), size}; }
};

// Compressed layout: a zlib stream at level 6, then the input length as 4 bytes, least
// significant first. False when zlib fails.
bool compress_bytes(ByteView data, ByteBuffer& out);

// Inflates a zlib stream: the first byte must be 0x78; the second header byte, the
// Adler-32 value and anything after the final block are not examined. False for data
// that cannot be inflated (malformed blocks, a distance before the start of the output,
// input ending before the final block). Safe on any bytes.
bool decompress_bytes(ByteView data, ByteBuffer& out);

// Base 16 (upper-case digits), base 2 (eight 0/1 digits per byte) or, for any other base,
// Base64 with "=" padding and no line breaks.
std::string encode_base(ByteView data, int64_t base);
// The reverse, lenient: characters outside the alphabet are skipped (base 2 and 64) or
// count as 0 (base 16); incomplete trailing groups are dropped. Never fails.
std::string decode_base(ByteView text, int64_t base);
