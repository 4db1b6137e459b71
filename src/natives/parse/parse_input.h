// The input of a parse: one view over a string, a binary or a block, with positions
// counted from the input value's own index. Paren actions may change the series while
// the rules run, so the length and data are read through the series on every use and a
// position past a shortened tail counts as the end.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/series.h"
#include "core/value.h"
#include "natives/series/sets.h"

enum class InputKind : uint8_t { Text, Binary, Cells };

// ASCII-only case folding and the blanks that text matching skips, as byte tables.
struct ByteTables {
    uint8_t fold[256];
    bool blank[256];
    ByteTables() {
        for (int c = 0; c < 256; ++c) {
            fold[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            blank[c] = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        }
    }
};
inline const ByteTables kBytes;

struct ParseInput {
    Value value;  // the input as given: its datatype and series
    Series* series = nullptr;
    int64_t base = 0;  // the input's index in its series
    InputKind kind = InputKind::Text;

    bool is_text() const { return kind != InputKind::Cells; }
    int64_t end() const {
        int64_t n = series->length - base;
        return n > 0 ? n : 0;
    }
    const uint8_t* bytes() const { return series->data.bytes + base; }
    const Value& cell(int64_t pos) const { return series->data.cells[base + pos]; }

    // The input series positioned at `pos` (clamped to the end), as set-words receive it.
    void position_value(Value& out, int64_t pos) const {
        out = value;
        int64_t e = end();
        out.slot = static_cast<uint32_t>(base + (pos < e ? pos : e));
    }

    // A new series of the elements from `from` to `to`: a string for text input, a binary
    // for binary input, a block for block or paren input.
    void copy_range(Value& out, int64_t from, int64_t to) const {
        int64_t e = end();
        if (to > e) to = e;
        if (from > to) from = to;
        int64_t n = to - from;
        switch (kind) {
            case InputKind::Text: {
                Series* s = new_series(SeriesKind::Text, n);
                std::memcpy(s->data.bytes, bytes() + from, n);
                s->length = n;
                s->data.bytes[n] = 0;
                make_series_value(out, value.type, s);
                return;
            }
            case InputKind::Binary:
                make_binary(out, bytes() + from, n);
                return;
            case InputKind::Cells: {
                make_block(out, n);
                Series* s = series_of(out);
                grow(s, n);
                std::memcpy(static_cast<void*>(s->data.cells), &cell(from), n * sizeof(Value));
                s->length = n;
                return;
            }
        }
    }
};

// Sets up the view over `v`. False for values that cannot be parsed: only strings,
// binaries, blocks and parens (the last reached through `into`) have elements to match.
inline bool open_parse_input(ParseInput& in, const Value& v) {
    switch (v.type) {
        case TypeCode::String:
            in.kind = InputKind::Text;
            break;
        case TypeCode::Binary:
            in.kind = InputKind::Binary;
            break;
        case TypeCode::Block:
        case TypeCode::Paren:
            in.kind = InputKind::Cells;
            break;
        default:
            return false;
    }
    in.value = v;
    in.series = series_of(v);
    in.base = index_of(v);
    return true;
}

// ---- byte scans used by the text matcher -------------------------------------------

// True when the `n` bytes at `a` equal those at `b`, ignoring ASCII letter case unless
// `exact`.
inline bool bytes_match(const uint8_t* a, const uint8_t* b, int64_t n, bool exact) {
    if (exact) return std::memcmp(a, b, n) == 0;
    const uint8_t* fold = kBytes.fold;
    for (int64_t i = 0; i < n; ++i)
        if (fold[a[i]] != fold[b[i]]) return false;
    return true;
}

// First position from `from` below `end` whose byte is `c` (either letter case unless
// `exact`), or -1.
inline int64_t find_byte(const uint8_t* data, int64_t from, int64_t end, uint8_t c, bool exact) {
    if (from >= end) return -1;
    uint8_t lower = kBytes.fold[c];
    uint8_t upper = (lower >= 'a' && lower <= 'z') ? static_cast<uint8_t>(lower - 32) : lower;
    if (exact || lower == upper) {
        // Fields and tokens are short: look at the first bytes before calling memchr.
        int64_t near = end - from < 16 ? end : from + 16;
        for (; from < near; ++from)
            if (data[from] == c) return from;
        if (from >= end) return -1;
        const void* hit = std::memchr(data + from, c, end - from);
        return hit ? static_cast<const uint8_t*>(hit) - data : -1;
    }
    for (int64_t i = from; i < end; ++i)
        if (data[i] == lower || data[i] == upper) return i;
    return -1;
}

// First position from `from` whose `n` bytes equal `pattern`, or -1. An empty pattern is
// found at `from`.
inline int64_t find_bytes(const uint8_t* data, int64_t from, int64_t end, const uint8_t* pattern,
                          int64_t n, bool exact) {
    if (n == 0) return from <= end ? from : -1;
    int64_t last = end - n;
    while (from <= last) {
        int64_t at = find_byte(data, from, last + 1, pattern[0], exact);
        if (at < 0) return -1;
        if (bytes_match(data + at + 1, pattern + 1, n - 1, exact)) return at;
        from = at + 1;
    }
    return -1;
}

// First position from `from` below `end` whose byte is in the bitset, or -1.
inline int64_t find_in_bitset(const uint8_t* data, int64_t from, int64_t end, const Value& bits) {
    uint8_t set[32] = {};
    const Series* s = series_of(bits);
    std::memcpy(set, s->data.bytes, s->length < 32 ? s->length : 32);
    for (int64_t i = from; i < end; ++i)
        if ((set[data[i] >> 3] >> (data[i] & 7)) & 1) return i;
    return -1;
}
