// Pieces shared by the two halves of the scanner: the character classes and the literal
// readers of scan_literals.cpp (numbers, money, dates, times, tuples, pairs).
// Everything here reads [p, end) and treats a NUL byte like the end of the text.
#pragma once

#include <cstdint>

#include "core/digits.h"
#include "core/value.h"

enum CharClass : uint8_t {
    kClassDelimiter = 1,  // ends a token: blanks, quotes, brackets, braces, ';' and NUL
    kClassBlank = 2,      // TAB, LF, CR, SPACE
    kClassDigit = 4,
    kClassLetter = 8,  // ASCII letters only
    kClassHex = 16,
    kClassMark = 32,        // ':', '/' and '@': a letter-led token holding none is a plain word
    kClassQuoteStop = 64,   // '"', '^' and NUL end a plain run of a quoted string
    kClassBraceStop = 128,  // '{', '}', '^' and NUL end a plain run of a braced string
};

constexpr uint8_t char_class_of(unsigned c) {
    uint8_t k = 0;
    if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '"' || c == '[' ||
        c == ']' || c == '(' || c == ')' || c == '{' || c == '}' || c == ';')
        k |= kClassDelimiter;
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') k |= kClassBlank;
    if (c >= '0' && c <= '9') k |= kClassDigit | kClassHex;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) k |= kClassLetter;
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) k |= kClassHex;
    if (c == ':' || c == '/' || c == '@') k |= kClassMark;
    if (c == 0 || c == '"' || c == '^') k |= kClassQuoteStop;
    if (c == 0 || c == '{' || c == '}' || c == '^') k |= kClassBraceStop;
    return k;
}

struct CharClassTable {
    uint8_t k[256];
    constexpr CharClassTable() : k{} {
        for (unsigned c = 0; c < 256; ++c) k[c] = char_class_of(c);
    }
};
inline constexpr CharClassTable kCharClasses{};

inline uint8_t class_of(char c) {
    return kCharClasses.k[static_cast<unsigned char>(c)];
}
inline bool has_class(char c, uint8_t k) {
    return (class_of(c) & k) != 0;
}

// The byte at `p`, or 0 at the end of the text (a NUL byte reads the same).
inline int peek(const char* p, const char* end) {
    return p < end ? static_cast<unsigned char>(*p) : 0;
}
inline bool digit_at(const char* p, const char* end) {
    return p < end && *p >= '0' && *p <= '9';
}
inline bool letter_at(const char* p, const char* end) {
    return p < end && has_class(*p, kClassLetter);
}
inline int hex_value(int c) {
    return hex_digit_value(c);
}

// An optional sign and decimal digits at `p`, saturating at the 64-bit limits. Returns the
// position after the digits.
const char* read_signed_integer(const char* p, const char* end, int64_t* value);

// A decimal number at `p`: an optional sign, digits, an optional fraction and exponent, as
// the scanner reads decimal! and money! amounts. Returns the position after it, or `p`
// itself (leaving `*value` alone) when no digit is there.
const char* read_decimal(const char* p, const char* end, double* value);

// A number-family token at `p` (a digit, a sign then a digit or '.', or '.' then a digit):
// integer!, decimal!, tuple!, pair!, time! or date!. Returns the position after it; the
// number needs no delimiter after it.
const char* scan_number(Value& out, const char* p, const char* end);

// Money after a '$' (`p` is just past it). Returns null, leaving `out` alone, when no
// number follows.
const char* scan_money(Value& out, const char* p, const char* end);
