// Bitsets and set operations. A bitset is 256 bits in 32 bytes: bit c is bit (c mod 8) of
// byte (c div 8), least significant bit first.
#include "natives/series/sets.h"

#include <cstring>

#include "core/series.h"
#include "core/symbols.h"
#include "natives/series/series_natives.h"

namespace {

constexpr int kBitsetBytes = 32;

Series* new_bitset(Value& out) {
    Series* s = new_series(SeriesKind::Bytes, kBitsetBytes);
    std::memset(s->data.bytes, 0, kBitsetBytes);
    s->length = kBitsetBytes;
    make_series_value(out, TypeCode::Bitset, s);
    return s;
}

void set_bit(Series* s, unsigned c) {
    s->data.bytes[c >> 3] |= uint8_t(1u << (c & 7));
}

// Characters of a text from its index; those from 128 up are left out.
void add_text(Series* s, const Value& text) {
    for (char c : text_from_index(text)) {
        auto u = static_cast<unsigned char>(c);
        if (u < 128) set_bit(s, u);
    }
}

void add_bits(Series* s, const Value& bitset) {
    const Series* other = series_of(bitset);
    int64_t n = other->length < kBitsetBytes ? other->length : kBitsetBytes;
    for (int64_t i = 0; i < n; ++i) s->data.bytes[i] |= other->data.bytes[i];
}

bool is_dash(const Value& v) {
    return v.type == TypeCode::Word && symbol_length(symbol_of(v)) == 1 && word_name(v)[0] == '-';
}

// A range end: a char!, or a word whose first character is taken. Only the start of a
// range must be a one-character word; the end may be any word.
bool range_end(const Value& v, bool start, unsigned& c) {
    if (v.type == TypeCode::Char) {
        c = static_cast<unsigned>(v.p.i) & 255;
        return true;
    }
    if (v.type != TypeCode::Word) return false;
    uint32_t len = symbol_length(symbol_of(v));
    if (len == 0 || (start && len != 1)) return false;
    c = static_cast<unsigned char>(word_name(v)[0]);
    return true;
}

// Block elements add bits: a char its own, a string its characters below 128, a binary all
// its bytes from its head, a bitset all its bits, and `a - z` (words or chars) a range.
void add_block(Series* s, const Value& block) {
    const Series* cells = series_of(block);
    for (int64_t i = index_of(block); i < cells->length; ++i) {
        const Value& v = cells->data.cells[i];
        unsigned lo, hi;
        if (i + 2 < cells->length && is_dash(cells->data.cells[i + 1]) && range_end(v, true, lo) &&
            range_end(cells->data.cells[i + 2], false, hi)) {
            for (unsigned c = lo; c <= hi; ++c) set_bit(s, c);
            i += 2;
            continue;
        }
        switch (v.type) {
            case TypeCode::Char:
                set_bit(s, static_cast<unsigned>(v.p.i) & 255);
                break;
            case TypeCode::String:
                add_text(s, v);
                break;
            case TypeCode::Binary: {
                const Series* b = series_of(v);
                for (int64_t k = 0; k < b->length; ++k) set_bit(s, b->data.bytes[k]);
                break;
            }
            case TypeCode::Bitset:
                add_bits(s, v);
                break;
            default:
                break;
        }
    }
}

}  // namespace

void make_bitset_from(Value& out, const Value& spec) {
    Value made;
    Series* s = new_bitset(made);
    switch (spec.type) {
        case TypeCode::String:
            add_text(s, spec);
            break;
        case TypeCode::Block:
            add_block(s, spec);
            break;
        case TypeCode::Bitset:
            add_bits(s, spec);
            break;
        case TypeCode::Binary: {
            // The bytes are the set's own bytes, which is how mold writes a bitset, so
            // `make bitset! #{...}` reads its molded form back.
            int64_t n = length_from_index(spec);
            if (n > kBitsetBytes) n = kBitsetBytes;
            std::memcpy(s->data.bytes, bytes_at_index(spec), static_cast<size_t>(n));
            break;
        }
        default:
            break;
    }
    out = made;
}

void native_charset(Value& result, Value* args, int) {
    make_bitset_from(result, args[0]);
}
