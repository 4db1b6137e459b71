// Interned names. Interning is exact (case-sensitive): "Abc" and "abc" are two symbols,
// but both carry the same folded id, so case-insensitive name tests are one compare.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// Returns the symbol id of `name`, adding it when absent. Ids start at 1; 0 is "no name".
uint32_t intern(std::string_view name);
// The folded id: the id of the name with ASCII letters lower-cased.
uint32_t fold_of_symbol(uint32_t symbol);
const char* symbol_name(uint32_t symbol);
uint32_t symbol_length(uint32_t symbol);
// One past the highest id given so far: the next name interned gets this id.
uint32_t symbol_end();

// Case-insensitive equality of two interned names.
inline bool same_name(uint32_t a, uint32_t b) {
    return a == b || fold_of_symbol(a) == fold_of_symbol(b);
}

// ASCII-only letter case folding, as every name comparison uses.
inline char fold_char(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
bool equal_fold(std::string_view a, std::string_view b);

// fold_char applied to each of the eight bytes of `x` at once.
inline uint64_t fold_ascii_word(uint64_t x) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = kOnes * 0x80;
    uint64_t low = x & ~kHigh;
    // The top bit of each byte: set where the byte is at least 'A', and where it is past 'Z'.
    uint64_t from_a = low + kOnes * (0x80 - 'A');
    uint64_t past_z = low + kOnes * (0x80 - 'Z' - 1);
    uint64_t upper = from_a & ~past_z & ~x & kHigh;
    return x | upper >> 2;
}

// The `n` bytes at `p` (1 to 7) as the low bytes of a word, the others zero, in the order
// an eight-byte load puts them; read without touching any byte past them.
inline uint64_t load_short(const void* at, size_t n) {
    const auto* p = static_cast<const uint8_t*>(at);
    if (n >= 4) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        return uint64_t{lo} | uint64_t{hi} << (8 * (n - 4));  // the overlap is the same bytes
    }
    return uint64_t{p[0]} | uint64_t{p[n / 2]} << (8 * (n / 2)) |
           uint64_t{p[n - 1]} << (8 * (n - 1));
}

// Calls fn for each space-separated word of `text` (names in specs and type lists).
template <typename Fn>
void for_each_spaced_word(std::string_view text, Fn&& fn) {
    while (!text.empty()) {
        size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) return;
        text.remove_prefix(start);
        size_t end = text.find(' ');
        fn(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
}
