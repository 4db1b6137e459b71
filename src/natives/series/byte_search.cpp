// Forward byte search. Two bytes of the needle, its first and one further along, are
// tested against sixteen text positions at a time; only positions where both fit are
// compared in full. A long case-sensitive search that keeps finding false candidates
// hands the rest of the text to memmem, whose time stays linear.
#include "natives/series/byte_search.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// One needle byte as the scan tests it: a text byte b stands for it when
// (b | mask) == value. For a letter under folding, mask is 0x20 and value the lower case
// letter, which only the two cases of that letter satisfy. Any other byte is tested for
// equality: OR-ing 0x20 into '@' or '[' would let '`' or '{' pass as well.
struct Probe {
    uint8_t mask;
    uint8_t value;
    bool accepts(uint8_t b) const { return (b | mask) == value; }
};

inline bool is_letter(uint8_t c) {
    return static_cast<uint8_t>((c | 0x20) - 'a') < 26;
}

inline Probe probe_for(uint8_t c, bool fold) {
    if (fold && is_letter(c)) return {0x20, static_cast<uint8_t>(c | 0x20)};
    return {0, c};
}

// Whether the m bytes at `at` match the needle, given that the first byte has passed its
// probe. Under folding two bytes match when equal, or when they differ only in the 0x20
// bit and are letters (then both are, the same letter in its two cases).
template <bool Fold>
inline bool same_run(const uint8_t* at, const uint8_t* needle, int64_t m) {
    if (!Fold && m > 16) return std::memcmp(at, needle, m) == 0;
    for (int64_t k = 1; k < m; ++k) {
        uint8_t a = at[k];
        uint8_t b = needle[k];
        if (a == b) continue;
        if (!Fold || (a ^ b) != 0x20 || !is_letter(a)) return false;
    }
    return true;
}

// Where the second probe sits: the last needle byte that differs from the first, so
// that a needle like "aab" is not filtered on two equal bytes.
int64_t second_offset(const uint8_t* needle, int64_t m, bool fold) {
    uint8_t first = fold ? fold_ascii(needle[0]) : needle[0];
    for (int64_t k = m - 1; k > 0; --k) {
        uint8_t c = fold ? fold_ascii(needle[k]) : needle[k];
        if (c != first) return k;
    }
    return m - 1;
}

int64_t memmem_from(const uint8_t* hay, int64_t n, const uint8_t* needle, int64_t m, int64_t from) {
    const void* hit = memmem(hay + from, n - from, needle, m);
    return hit ? static_cast<const uint8_t*>(hit) - hay : -1;
}

// Bytes compared in vain, beyond this plus a few per text byte passed, switch a
// case-sensitive search to memmem.
constexpr int64_t kWasteAllowance = 4096;

#ifdef __SSE2__
inline __m128i broadcast(uint8_t b) {
    return _mm_set1_epi32(static_cast<int>(b * 0x01010101u));
}
#endif

// The scan proper, for a needle of two bytes or more, or a letter under folding; its
// second probe sits at `off`. Without folding the probes are plain byte tests and the OR
// drops out.
template <bool Fold>
int64_t scan(const uint8_t* hay, int64_t n, const uint8_t* needle, int64_t m, int64_t off) {
    const Probe first = probe_for(needle[0], Fold);
    const Probe second = probe_for(needle[off], Fold);
    const int64_t last = n - m;  // the last position a match can start at
    int64_t wasted = 0;
    int64_t p = 0;
#ifdef __SSE2__
    // Each block tests the starts p .. p + 15; all of them leave room for the needle, so
    // neither load reads past the text.
    if (last >= 15) {
        const __m128i mask1 = broadcast(first.mask);
        const __m128i value1 = broadcast(first.value);
        const __m128i mask2 = broadcast(second.mask);
        const __m128i value2 = broadcast(second.value);
        for (; p <= last - 15; p += 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + p));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + p + off));
            if constexpr (Fold) {
                a = _mm_or_si128(a, mask1);
                b = _mm_or_si128(b, mask2);
            }
            __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(a, value1), _mm_cmpeq_epi8(b, value2));
            auto bits = static_cast<unsigned>(_mm_movemask_epi8(hits));
            while (bits) {
                int64_t at = p + __builtin_ctz(bits);
                if (same_run<Fold>(hay + at, needle, m)) return at;
                bits &= bits - 1;
                if constexpr (!Fold) {
                    wasted += m;
                    if (wasted > kWasteAllowance + 4 * at)
                        return memmem_from(hay, n, needle, m, at + 1);
                }
            }
        }
    }
#endif
    for (; p <= last; ++p) {
        if (!first.accepts(hay[p]) || !second.accepts(hay[p + off])) continue;
        if (same_run<Fold>(hay + p, needle, m)) return p;
        if constexpr (!Fold) {
            wasted += m;
            if (wasted > kWasteAllowance + 4 * p) return memmem_from(hay, n, needle, m, p + 1);
        }
    }
    return -1;
}

}  // namespace

int64_t byte_search(const uint8_t* hay, int64_t n, const uint8_t* needle, int64_t m, bool fold) {
    if (m == 0) return 0;
    if (m > n) return -1;
    // One byte that is not a letter matches the same with or without letter case.
    if (m == 1 && (!fold || !is_letter(needle[0]))) {
        const void* hit = std::memchr(hay, needle[0], n);
        return hit ? static_cast<const uint8_t*>(hit) - hay : -1;
    }
    int64_t off = second_offset(needle, m, fold);
    return fold ? scan<true>(hay, n, needle, m, off) : scan<false>(hay, n, needle, m, off);
}
