// Conversions between datatypes: `to` and the to- family, with the targets other
// subsystems reuse (tuple!, pair!).
#include "natives/strings/convert.h"

#include <cmath>
#include <cstdint>

#include "core/errors.h"
#include "core/series.h"

namespace {

// Half away from zero; NaN gives 0 and values beyond the 64-bit range saturate.
int64_t round_to_int(double d) {
    if (std::isnan(d)) return 0;
    double r = std::round(d);
    if (r >= 9223372036854775807.0) return INT64_MAX;
    if (r <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(r);
}

// The low 32 bits of the integer nearest to `d` (half away from zero).
uint32_t low_bits_of_rounded(double d) {
    if (!std::isfinite(d)) return 0;
    double r = std::fmod(std::round(d), 4294967296.0);
    if (r < 0) r += 4294967296.0;
    return static_cast<uint32_t>(r);
}

uint8_t clamp_byte(int64_t n) {
    return n < 0 ? 0 : n > 255 ? 255 : static_cast<uint8_t>(n);
}

// A tuple of `count` components, padded with zeros to three. The count is kept as given,
// so a fourth component of 255 stays a component.
void tuple_of(Value& out, uint8_t* bytes, int count) {
    for (int i = count; i < 3; ++i) bytes[i] = 0;
    make_tuple_n(out, bytes, count < 3 ? 3 : count);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads an optionally signed decimal integer at `i`; saturates instead of overflowing.
bool read_integer(std::string_view text, size_t& i, int64_t& n) {
    size_t p = i;
    bool negative = false;
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
    if (p >= text.size() || !is_digit(text[p])) return false;
    uint64_t magnitude = 0;
    for (; p < text.size() && is_digit(text[p]); ++p) {
        if (magnitude > (UINT64_MAX - 9) / 10)
            magnitude = UINT64_MAX;  // sticks, then saturates below
        else
            magnitude = magnitude * 10 + uint64_t(text[p] - '0');
    }
    if (magnitude > uint64_t(INT64_MAX)) magnitude = uint64_t(INT64_MAX);
    n = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    i = p;
    return true;
}

void tuple_from_text(Value& out, std::string_view text) {
    uint8_t bytes[kMaxTupleLength] = {};
    int count = 0;
    size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    int64_t n;
    while (count < kMaxTupleLength && read_integer(text, i, n)) {
        bytes[count++] = clamp_byte(n);
        if (i >= text.size() || text[i] != '.') break;
        ++i;
    }
    if (count == 0) {
        // Text without a number gives a tuple of no components.
        make_tuple_n(out, bytes, 3);
        out.slot = 0;
        return;
    }
    tuple_of(out, bytes, count);
}

void tuple_from_cells(Value& out, const Value& block) {
    int64_t n = length_from_index(block);
    if (n > kMaxTupleLength) raise_error("out-of-range", "11");
    uint8_t bytes[kMaxTupleLength] = {};
    const Value* cells = cells_at_index(block);
    for (int64_t i = 0; i < n; ++i) {
        const Value& c = cells[i];
        if (c.type == TypeCode::Integer)
            bytes[i] = clamp_byte(c.p.i);
        else if (c.type == TypeCode::Decimal)
            bytes[i] = clamp_byte(round_to_int(c.p.d));
        else if (c.type == TypeCode::Char)
            bytes[i] = static_cast<uint8_t>(c.p.i);
    }
    tuple_of(out, bytes, static_cast<int>(n));
}

// integer!, decimal! (rounded), char!: a number for a pair component; anything else 0.
int64_t pair_component(const Value& v) {
    switch (v.type) {
        case TypeCode::Integer:
            return v.p.i;
        case TypeCode::Decimal:
            return round_to_int(v.p.d);
        case TypeCode::Char:
            return v.p.i & 255;
        default:
            return 0;
    }
}

}  // namespace

void convert_to_tuple(Value& out, const Value& v) {
    switch (v.type) {
        case TypeCode::Tuple:
            out = v;
            return;
        case TypeCode::Integer:
        case TypeCode::Decimal:
        case TypeCode::Char: {
            // All four bytes of the low 32 bits, most significant first; a last byte of
            // 255 is kept as a component (255 gives 0.0.0.255).
            uint32_t n = v.type == TypeCode::Decimal ? low_bits_of_rounded(v.p.d)
                                                     : static_cast<uint32_t>(v.p.i);
            uint8_t bytes[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
            make_tuple_n(out, bytes, 4);
            return;
        }
        case TypeCode::Pair:
            make_tuple(out, uint8_t(v.p.xy[0]), uint8_t(v.p.xy[1]), 0, 255);
            return;
        case TypeCode::String:
            tuple_from_text(out, text_from_index(v));
            return;
        case TypeCode::Binary: {
            // The first four bytes from the head.
            const Series* s = series_of(v);
            int count = s->length < 4 ? static_cast<int>(s->length) : 4;
            uint8_t bytes[kMaxTupleLength] = {};
            for (int i = 0; i < count; ++i) bytes[i] = s->data.bytes[i];
            tuple_of(out, bytes, count);
            return;
        }
        case TypeCode::Block:
        case TypeCode::Paren:
            tuple_from_cells(out, v);
            return;
        default:
            out = v;
            return;
    }
}

void convert_to_pair(Value& out, const Value& v) {
    switch (v.type) {
        case TypeCode::Pair:
            out = v;
            return;
        case TypeCode::Integer:
        case TypeCode::Decimal:
        case TypeCode::Char: {
            int64_t n = pair_component(v);
            make_pair(out, n, n);
            return;
        }
        case TypeCode::Tuple:
            make_pair(out, v.p.bytes[0], v.p.bytes[1]);
            return;
        case TypeCode::String: {
            // "3x4" is 3x4; "5" is 5x5; an `x` without a number after it gives y 0.
            std::string_view text = text_from_index(v);
            size_t i = 0;
            while (i < text.size() && is_blank(text[i])) ++i;
            int64_t x = 0, y = 0;
            if (!read_integer(text, i, x)) {
                make_pair(out, 0, 0);
                return;
            }
            if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
                ++i;
                if (!read_integer(text, i, y)) y = 0;
            } else {
                y = x;
            }
            make_pair(out, x, y);
            return;
        }
        case TypeCode::Block:
        case TypeCode::Paren: {
            int64_t n = length_from_index(v);
            if (n == 0) {
                make_pair(out, 0, 0);
                return;
            }
            const Value* cells = cells_at_index(v);
            int64_t x = pair_component(cells[0]);
            int64_t y = n > 1 ? pair_component(cells[1]) : x;
            make_pair(out, x, y);
            return;
        }
        default:
            make_pair(out, 0, 0);
            return;
    }
}
