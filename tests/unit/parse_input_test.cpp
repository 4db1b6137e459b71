// The byte scans behind to/thru and the splitting forms: every position a scan can stop
// at, both sides of the short inline window before memchr, letter case, and bitsets
// shorter than 32 bytes.
#include "natives/parse/parse_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/series.h"

namespace {

const bool kCollectorReady = (gc_start(), true);

const uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// The first position of `c` by a plain loop, as the scans must answer.
int64_t slow_find(const std::string& s, int64_t from, uint8_t c, bool exact) {
    for (int64_t i = from; i < static_cast<int64_t>(s.size()); ++i) {
        uint8_t b = static_cast<uint8_t>(s[i]);
        if (b == c || (!exact && kBytes.fold[b] == kBytes.fold[c])) return i;
    }
    return -1;
}

TEST(ParseInput, FindByteAgreesWithALoopAtEveryOffset) {
    for (int length = 0; length < 40; ++length) {
        for (int at = 0; at <= length; ++at) {
            std::string s(length, 'x');
            if (at < length) s[at] = 'Q';
            for (int from = 0; from <= length; ++from) {
                for (bool exact : {true, false}) {
                    for (uint8_t c : {uint8_t('Q'), uint8_t('q'), uint8_t(',')}) {
                        EXPECT_EQ(find_byte(bytes(s), from, length, c, exact),
                                  slow_find(s, from, c, exact))
                            << "length " << length << " at " << at << " from " << from;
                    }
                }
            }
        }
    }
}

TEST(ParseInput, FindBytesAtTheEdges) {
    std::string s = "abcabcABD";
    const int64_t n = static_cast<int64_t>(s.size());
    EXPECT_EQ(find_bytes(bytes(s), 0, n, bytes("abd"), 3, true), -1);
    EXPECT_EQ(find_bytes(bytes(s), 0, n, bytes("abd"), 3, false), 6);  // at the very end
    EXPECT_EQ(find_bytes(bytes(s), 1, n, bytes("abc"), 3, true), 3);
    EXPECT_EQ(find_bytes(bytes(s), 7, n, bytes("BD"), 2, true), 7);
    EXPECT_EQ(find_bytes(bytes(s), 8, n, bytes("BD"), 2, true), -1);   // longer than what is left
    EXPECT_EQ(find_bytes(bytes(s), 4, n, bytes(""), 0, true), 4);      // empty: found at once
    EXPECT_EQ(find_bytes(bytes(s), 0, 2, bytes("abc"), 3, true), -1);  // longer than the input
}

TEST(ParseInput, BitsetScanReadsShortSetsAsClear) {
    // A 2-byte set holds bits 0..15 only; higher bytes are never in it.
    Series* set = new_series(SeriesKind::Bytes, 2);
    set_length(set, 2);
    set->data.bytes[0] = 0;
    set->data.bytes[1] = 1u << ('\t' & 7);  // bit 9: TAB
    Value bits;
    make_series_value(bits, TypeCode::Bitset, set);
    std::string s = "ab\xFF\x7F\tc";
    EXPECT_EQ(find_in_bitset(bytes(s), 0, static_cast<int64_t>(s.size()), bits), 4);
    EXPECT_EQ(find_in_bitset(bytes(s), 5, static_cast<int64_t>(s.size()), bits), -1);
    EXPECT_FALSE(bitset_has(bits, 0xFF));
    EXPECT_TRUE(bitset_has(bits, '\t'));
}

}  // namespace
