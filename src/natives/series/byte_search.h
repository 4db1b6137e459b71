// Forward search for a run of bytes inside a longer run: the scan under find and select
// over texts and binaries. Letter case folding here is the one texts compare with
// everywhere: only the ASCII letters A-Z fold (to a-z), every other byte, 128 and up
// included, stands only for itself.
#pragma once

#include <cstdint>

// The byte a text compares as when letter case is ignored.
inline uint8_t fold_ascii(uint8_t c) {
    return static_cast<uint8_t>(c - 'A') < 26 ? static_cast<uint8_t>(c + 32) : c;
}

// The first position in hay[0, n) where the m bytes of `needle` occur, or -1. With
// `fold`, ASCII letters match in either case. An empty needle is found at 0.
int64_t byte_search(const uint8_t* hay, int64_t n, const uint8_t* needle, int64_t m, bool fold);
