// Byte-level algorithms: the 24-bit CRC, the Internet checksum, the table hash, message
// and keyed digests (libcrypto), deflate and inflate (zlib), and the base 2/16/64 codecs.
#include "scalar/byte_codecs.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

#include "core/digits.h"
#include "core/shared_library.h"

// ---- 24-bit CRC -------------------------------------------------------------------

namespace {

constexpr uint32_t kCrc24Poly = 0x864CFB;

// The ordinary most-significant-bit-first table for the polynomial.
std::array<uint32_t, 256> build_crc24_table() {
    // Entry c is the CRC register after shifting in the 8 bits of c, which start at the top of the
    // 24-bit register; each step masks back to 24 bits before the polynomial is applied.
    std::array<uint32_t, 256> table{};
    for (uint32_t c = 0; c < 256; ++c) {
        uint32_t r = 0;
        uint32_t t = c << 16;
        for (int i = 0; i < 8; ++i) {
            if ((r ^ t) & 0x800000)
                r = ((r << 1) & 0xFFFFFF) ^ kCrc24Poly;
            else
                r = (r << 1) & 0xFFFFFF;
            t <<= 1;
        }
        table[c] = r;
    }
    return table;
}

}  // namespace

uint32_t crc24(ByteView data) {
    // Built once, on the first call; later calls reuse the same table.
    static const std::array<uint32_t, 256> table = build_crc24_table();
    if (data.empty()) return 0;
    // The starting value mixes in the length and the first byte.
    uint32_t h = static_cast<uint32_t>((data.size() + data[0]) & 0xFFFFFF);
    // Each byte is combined with the top 8 bits of the register to pick a table entry, while the
    // low 16 bits move up by 8. For one byte 0x05, the seed is 1 + 5 = 6 before this loop runs.
    for (uint8_t x : data) h = ((h & 0xFFFF) << 8) ^ table[(x ^ (h >> 16)) & 0xFF];
    return h & 0xFFFFFF;
}

// ---- Internet checksum --------------------------------------------------------------

uint32_t internet_checksum(ByteView data) {
    // 64 bits of room, so the sum cannot overflow before the end-around carries are folded in.
    uint64_t sum = 0;
    size_t i = 0;
    // Bytes pair up big-endian. For bytes 01 02 03, this adds 0x0102.
    for (; i + 1 < data.size(); i += 2) sum += (uint32_t{data[i]} << 8) | data[i + 1];
    // An odd last byte becomes the high half of a word. With the bytes above this adds 0x0300, the
    // sum is 0x0402, and the result is 0xFBFD.
    if (i < data.size()) sum += uint32_t{data[i]} << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(~sum & 0xFFFF);
}

// ---- table hash -----------------------------------------------------------------------

namespace {

// Upper-case folding for the hash: ASCII letters, the Latin-1 letters 0xE0..0xFE except
// the division sign, and the four letters whose capitals sit in 0x8A..0x9F.
std::array<uint8_t, 256> build_case_table() {
    std::array<uint8_t, 256> table{};
    // Start from the identity, so any byte not set below hashes as itself.
    for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
    for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<uint8_t>(c - 32);
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7) table[c] = static_cast<uint8_t>(c - 32);
    table[0x9A] = 0x8A;
    table[0x9D] = 0x8D;
    table[0x9E] = 0x8E;
    table[0xFF] = 0x9F;
    return table;
}

// clang-format off
inline void lookup2_mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    // Three 32-bit lanes, each stirred by the other two in a fixed order; all arithmetic wraps
    // modulo 2^32.
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}
// clang-format on

}  // namespace

uint32_t table_hash(ByteView data) {
    static const std::array<uint8_t, 256> fold = build_case_table();
    // All three lanes start from the same constant. Only c later takes the length, and a and b
    // take the tail bytes.
    uint32_t a = 0x9E3779B9, b = 0x9E3779B9, c = 0x9E3779B9;
    // Four folded bytes read as one little-endian word, so 'a' and 'A' give the same word.
    auto word_at = [&](size_t i) {
        return uint32_t{fold[data[i]]} | uint32_t{fold[data[i + 1]]} << 8 |
               uint32_t{fold[data[i + 2]]} << 16 | uint32_t{fold[data[i + 3]]} << 24;
    };
    size_t i = 0;
    // Whole 12-byte blocks feed a, b and c in turn. Anything shorter than 12 bytes is left for the
    // tail switch.
    for (; data.size() - i >= 12; i += 12) {
        a += word_at(i);
        b += word_at(i + 4);
        c += word_at(i + 8);
        lookup2_mix(a, b, c);
    }
    // The total length goes into c before the tail, so inputs that differ only in trailing zero
    // bytes still hash apart.
    c += static_cast<uint32_t>(data.size());
    // The tail is taken last byte first.
    size_t rest = data.size() - i;
    uint32_t k[11] = {};
    // k[0] is the last byte of the data. For a 3-byte tail d0 d1 d2, a gains d2 + (d1 << 8) + (d0
    // << 16).
    for (size_t j = 0; j < rest; ++j) k[j] = fold[data[data.size() - 1 - j]];
    // clang-format off
    switch (rest) {
        // The fall-through cases add every tail byte, from the highest lane slot down. An empty
        // tail adds nothing, but the final mix still runs.
        case 11: c += k[10] << 24; [[fallthrough]];
        case 10: c += k[9] << 16; [[fallthrough]];
        case 9: c += k[8] << 8; [[fallthrough]];
        case 8: b += k[7] << 24; [[fallthrough]];
        case 7: b += k[6] << 16; [[fallthrough]];
        case 6: b += k[5] << 8; [[fallthrough]];
        case 5: b += k[4]; [[fallthrough]];
        case 4: a += k[3] << 24; [[fallthrough]];
        case 3: a += k[2] << 16; [[fallthrough]];
        case 2: a += k[1] << 8; [[fallthrough]];
        case 1: a += k[0]; [[fallthrough]];
        default: break;
    }
    // clang-format on
    lookup2_mix(a, b, c);
    // Callers take this 32-bit value modulo their table size.
    return c;
}

// ---- digests ------------------------------------------------------------------------

namespace {

// The digest functions of the crypto library, which is opened on the first digest.
struct Crypto {
    // Each pointer stays null until the matching symbol is found in the library.
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&HMAC) hmac = nullptr;
    decltype(&EVP_md5) md5 = nullptr;
    decltype(&EVP_sha1) sha1 = nullptr;
    // Every digest path needs all four symbols, so a partial load counts as no library.
    bool complete() const { return digest && hmac && md5 && sha1; }
};

const Crypto* crypto() {
    // Opened once, on the first digest, and kept open for the life of the program.
    static SharedLibrary library(crypto_library_name());
    static const Crypto functions = [] {
        Crypto c;
        library.load(c.digest, "EVP_Digest");
        library.load(c.hmac, "HMAC");
        library.load(c.md5, "EVP_md5");
        library.load(c.sha1, "EVP_sha1");
        return c;
    }();
    // When any symbol was missing this returns null on every call; the library is never opened
    // again.
    return functions.complete() ? &functions : nullptr;
}

}  // namespace

const char* crypto_library_name() {
    return TAVOK_LIBCRYPTO_SONAME;
}

namespace {

const EVP_MD* digest_method(const Crypto* c, DigestKind kind) {
    // Any kind other than Md5 means SHA-1.
    return kind == DigestKind::Md5 ? c->md5() : c->sha1();
}

}  // namespace

size_t message_digest(DigestKind kind, ByteView data, uint8_t* out) {
    const Crypto* c = crypto();
    if (!c) return 0;
    unsigned int size = 0;
    // EVP_Digest reports the real size through `size`.
    if (!c->digest(data.data(), data.size(), out, &size, digest_method(c, kind), nullptr)) {
        // On a failed digest the output is zeroed and still given its full size. A return of 0 is
        // kept to mean the library could not be opened.
        std::fill_n(out, digest_size(kind), 0);
        return digest_size(kind);
    }
    return size;
}

size_t keyed_digest(DigestKind kind, ByteView key, ByteView data, uint8_t* out) {
    const Crypto* c = crypto();
    if (!c) return 0;
    unsigned int size = 0;
    // An empty key still needs a valid pointer.
    static const uint8_t no_key = 0;
    const uint8_t* key_bytes = key.empty() ? &no_key : key.data();
    // HMAC takes the key length as an int. A longer key takes the same zeroed result as a failed
    // HMAC.
    if (key.size() > INT_MAX ||
        !c->hmac(digest_method(c, kind), key_bytes, static_cast<int>(key.size()), data.data(),
                 data.size(), out, &size)) {
        std::fill_n(out, digest_size(kind), 0);
        return digest_size(kind);
    }
    return size;
}

// ---- deflate and inflate ------------------------------------------------------------

ByteBuffer::~ByteBuffer() {
    std::free(data);
}

bool ByteBuffer::reserve(size_t n) {
    // Never shrinks. A request within the current capacity costs nothing.
    if (n <= capacity) return true;
    // When realloc fails, the old block and its contents stay valid and are still owned by the
    // buffer.
    void* grown = std::realloc(data, n);
    if (!grown) return false;
    data = static_cast<uint8_t*>(grown);
    capacity = n;
    return true;
}

namespace {

// zlib counts input and output in 32-bit units; larger buffers are fed in pieces.
constexpr size_t kZlibChunk = size_t{1} << 30;

// Room for more output: doubles the buffer, or fails.
bool grow_output(ByteBuffer& out) {
    // Starts at 4096 bytes and doubles from there.
    size_t wanted = out.capacity < 4096 ? 4096 : out.capacity * 2;
    // If doubling wrapped around to a smaller number, the buffer is not grown and the caller
    // treats it as out of memory.
    return wanted > out.capacity && out.reserve(wanted);
}

}  // namespace

bool compress_bytes(ByteView data, ByteBuffer& out) {
    out.clear();
    z_stream zs{};
    if (deflateInit(&zs, 6) != Z_OK) return false;
    size_t n = data.size();
    // A size bound worked out without zlib, for inputs too large to pass to deflateBound.
    size_t bound = n + n / 4096 + n / 16384 + n / 33554432 + 13;
    if (n <= kZlibChunk) bound = std::max<size_t>(bound, deflateBound(&zs, static_cast<uLong>(n)));
    // The 4 extra bytes hold the length trailer, so a stream that fits the bound needs no second
    // allocation.
    int status = out.reserve(bound + 4) ? Z_OK : Z_MEM_ERROR;
    size_t in_pos = 0;
    while (status == Z_OK || status == Z_BUF_ERROR) {
        // Keeps a little output room before each call, so a compressor waiting for space can
        // always progress.
        if (out.capacity - out.size < 64 && !grow_output(out)) {
            status = Z_MEM_ERROR;
            break;
        }
        size_t in_left = n - in_pos;
        // Z_FINISH is passed only once the rest of the input fits in one chunk, so earlier chunks
        // never end the stream.
        bool last = in_left <= kZlibChunk;
        zs.next_in = const_cast<Bytef*>(data.data() + in_pos);
        zs.avail_in = static_cast<uInt>(std::min(in_left, kZlibChunk));
        zs.next_out = out.data + out.size;
        zs.avail_out = static_cast<uInt>(std::min(out.capacity - out.size, kZlibChunk));
        size_t avail_in_before = zs.avail_in;
        size_t avail_out_before = zs.avail_out;
        // Z_BUF_ERROR keeps the loop going, since it only means no progress was possible in this
        // call.
        status = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
        in_pos += avail_in_before - zs.avail_in;
        out.size += avail_out_before - zs.avail_out;
    }
    deflateEnd(&zs);
    // Only a fully finished stream counts. On failure the buffer is left empty.
    if (status != Z_STREAM_END || !out.reserve(out.size + 4)) {
        out.clear();
        return false;
    }
    // Only the low 32 bits of the input length are stored.
    uint32_t length = static_cast<uint32_t>(n);
    for (int i = 0; i < 4; ++i) out.data[out.size++] = static_cast<uint8_t>(length >> (8 * i));
    return true;
}

bool decompress_bytes(ByteView data, ByteBuffer& out) {
    out.clear();
    // Anything shorter than the two header bytes, or not starting with 0x78, is refused before
    // zlib is involved.
    if (data.size() < 2 || data[0] != 0x78) return false;
    z_stream zs{};
    // Raw inflate: the two header bytes are skipped here and the Adler-32 value after the
    // final block is never looked at.
    if (inflateInit2(&zs, -15) != Z_OK) return false;
    const uint8_t* in = data.data() + 2;
    size_t in_left = data.size() - 2;
    // The trailer's length is only a hint for the first allocation, trimmed to what the
    // input can expand to (about 1032 times); when it cannot be had, growth starts small.
    if (data.size() >= 6) {
        // The last four bytes, little-endian, as compress_bytes writes them.
        const uint8_t* t = data.data() + data.size() - 4;
        size_t hint =
            uint32_t{t[0]} | uint32_t{t[1]} << 8 | uint32_t{t[2]} << 16 | uint32_t{t[3]} << 24;
        // If this reserve fails it is ignored, and the loop grows the buffer from its current
        // size.
        out.reserve(std::min(hint, in_left * 1032 + 64));
    }
    bool ok = false;
    for (;;) {
        // Grows only when the output is full, so the first pass uses the hinted room.
        if (out.size == out.capacity && !grow_output(out)) break;
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = static_cast<uInt>(std::min(in_left, kZlibChunk));
        zs.next_out = out.data + out.size;
        zs.avail_out = static_cast<uInt>(std::min(out.capacity - out.size, kZlibChunk));
        size_t avail_in_before = zs.avail_in;
        size_t avail_out_before = zs.avail_out;
        int status = inflate(&zs, Z_NO_FLUSH);
        size_t used = avail_in_before - zs.avail_in;
        in += used;
        in_left -= used;
        out.size += avail_out_before - zs.avail_out;
        if (status == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (status == Z_OK) continue;
        // Z_BUF_ERROR means no progress: the input ran out before the final block, unless
        // it was the output that was full.
        if (status == Z_BUF_ERROR && zs.avail_out == 0) continue;
        // Z_DATA_ERROR, Z_MEM_ERROR, Z_NEED_DICT, and running out of input before the final block
        // all end here and fail.
        break;
    }
    inflateEnd(&zs);
    // A failure leaves no partial output behind.
    if (!ok) out.clear();
    return ok;
}

// ---- base 2, 16 and 64 --------------------------------------------------------------

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789ABCDEF";

int hex_value(uint8_t c) {
    return hex_digit_value(c);
}
int base64_value(uint8_t c) {
    return base64_digit_value(c);
}

}  // namespace

std::string encode_base(ByteView data, int64_t base) {
    std::string out;
    if (base == 16) {
        out.reserve(data.size() * 2);
        for (uint8_t b : data) {
            // The high nibble comes first, so the byte 0x3C gives "3C".
            out.push_back(kHexDigits[b >> 4]);
            out.push_back(kHexDigits[b & 15]);
        }
        return out;
    }
    if (base == 2) {
        out.reserve(data.size() * 8);
        for (uint8_t b : data)
            for (int bit = 7; bit >= 0; --bit) out.push_back((b >> bit) & 1 ? '1' : '0');
        return out;
    }
    // Four characters for each started group of three bytes. For 4 bytes this gives (4 + 2) / 3 *
    // 4 = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    // Only whole 3-byte groups here; one or two leftover bytes go to the padded group below.
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back(kBase64Alphabet[v & 63]);
    }
    size_t rest = data.size() - i;
    if (rest > 0) {
        uint32_t v = uint32_t{data[i]} << 16;
        if (rest == 2) v |= uint32_t{data[i + 1]} << 8;
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        // With a single leftover byte there are two characters and then "==". With two leftover
        // bytes there are three characters and then "=".
        out.push_back(rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string decode_base(ByteView text, int64_t base) {
    std::string out;
    if (base == 16) {
        out.reserve(text.size() / 2);
        // An odd last character has no partner and is dropped.
        for (size_t i = 0; i + 1 < text.size(); i += 2) {
            int high = hex_value(text[i]);
            int low = hex_value(text[i + 1]);
            // A non-hex digit counts as 0, so the byte is still emitted.
            int byte = (high < 0 ? 0 : high) * 16 + (low < 0 ? 0 : low);
            out.push_back(static_cast<char>(byte));
        }
        return out;
    }
    if (base == 2) {
        out.reserve(text.size() / 8);
        uint32_t acc = 0;
        int bits = 0;
        for (uint8_t c : text) {
            // Spaces, line breaks and other characters are skipped without breaking a byte apart.
            if (c != '0' && c != '1') continue;
            acc = (acc << 1) | (c == '1');
            // Bits left over at the end, fewer than 8, are dropped.
            if (++bits == 8) {
                out.push_back(static_cast<char>(acc));
                acc = 0;
                bits = 0;
            }
        }
        return out;
    }
    // Padding and skipped characters only make this reservation larger than needed.
    out.reserve(text.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (uint8_t c : text) {
        // Characters the digit lookup rejects, such as "=", do not shift the accumulator.
        int v = base64_value(c);
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        // After 2 characters there are 12 bits, one byte goes out and 4 bits remain. After 4
        // characters, 3 bytes have gone out and no bits remain.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
            // Keeps only the unused low bits, so the accumulator never holds more than 13 bits.
            acc &= (1u << bits) - 1;
        }
    }
    return out;
}
