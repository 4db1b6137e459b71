// Interned names. Interning is exact (case-sensitive): "Abc" and "abc" are two symbols,
// but both carry the same folded id, so case-insensitive name tests are one compare.
#pragma once

#include <cstdint>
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
