// Value constructors and the datatype name table.
#include "core/value.h"

#include <cstring>

#include "core/context.h"
#include "core/series.h"
#include "core/symbols.h"

namespace {

// Indexed by TypeCode value, so the names must stay in the enum's order, one per code, 42 in all
// (kTypeCount).
const char* const kTypeNames[kTypeCount] = {
    "none!",     "unset!",      "logic!",    "integer!",  "decimal!", "char!",     "tuple!",
    "pair!",     "string!",     "binary!",   "block!",    "word!",    "set-word!", "get-word!",
    "lit-word!", "refinement!", "paren!",    "path!",     "file!",    "url!",      "email!",
    "issue!",    "tag!",        "object!",   "function!", "native!",  "op!",       "datatype!",
    "error!",    "time!",       "date!",     "money!",    "image!",   "vector!",   "bitset!",
    "set-path!", "get-path!",   "lit-path!", "library!",  "routine!", "struct!",   "port!",
};

}  // namespace

// Any code outside 0..41 gives "?" rather than reading past the table.
const char* type_name(TypeCode code) {
    int i = static_cast<int>(code);
    return i >= 0 && i < kTypeCount ? kTypeNames[i] : "?";
}

const char* word_name(const Value& v) {
    return symbol_name(symbol_of(v));
}

// A fourth component of 255 marks a three-component tuple. For example, (1, 2, 3, 255) gives
// length 3, and (1, 2, 3, 4) gives length 4. This matches the 255 that make_tuple_n stores for
// short tuples.
void make_tuple(Value& v, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    uint8_t bytes[4] = {a, b, c, d};
    clear_cell(v);
    v.type = TypeCode::Tuple;
    for (int i = 0; i < 4; ++i) v.p.bytes[i] = bytes[i];
    v.slot = d == 255 ? 3 : 4;
}

void make_tuple_n(Value& v, const uint8_t* bytes, int count) {
    clear_cell(v);
    v.type = TypeCode::Tuple;
    // The count is clamped to 1..10, so `bytes` must hold at least that clamped number of bytes. A
    // count of 0 still reads bytes[0].
    if (count < 1) count = 1;
    if (count > kMaxTupleLength) count = kMaxTupleLength;
    for (int i = 0; i < count; ++i) v.p.bytes[i] = bytes[i];
    // Bytes past the count are already zero from clear_cell. Only the fourth byte is set, so a
    // count of 2 from {7, 8} stores 7, 8, 0, 255 with length 2.
    if (count <= 3) v.p.bytes[3] = 255;
    v.slot = static_cast<uint32_t>(count);
}

void make_time(Value& v, int64_t seconds, int32_t nanos) {
    clear_cell(v);
    v.type = TypeCode::Time;
    v.p.time.seconds = seconds;
    v.p.time.nanos = nanos;
}

void make_date(Value& v, int64_t day, int64_t seconds, int32_t nanos, int zone_minutes,
               bool with_time) {
    clear_cell(v);
    v.type = TypeCode::Date;
    v.p.date.day = day;
    v.p.date.seconds = seconds;
    // A date spreads over the whole cell. The nanoseconds go in the 32-bit slot and the zone
    // minutes in the 16-bit extra, so both are narrowed here.
    v.slot = static_cast<uint32_t>(nanos);
    v.extra = static_cast<int16_t>(zone_minutes);
    if (with_time) v.flags |= kFlagHasTime;
}

void make_native(Value& v, FunctionRecord* record) {
    clear_cell(v);
    v.type = TypeCode::Native;
    v.p.ptr.function = record;
}

void make_function_value(Value& v, FunctionRecord* record) {
    clear_cell(v);
    v.type = TypeCode::Function;
    v.p.ptr.function = record;
}

void make_object(Value& v, Context* context) {
    clear_cell(v);
    v.type = TypeCode::Object;
    v.p.ptr.context = context;
}

void make_series_value(Value& v, TypeCode type, Series* series, uint32_t index) {
    clear_cell(v);
    v.type = type;
    v.slot = index;
    v.p.ser.series = series;
}

void make_text(Value& v, TypeCode type, std::string_view text) {
    // Texts are made by the hundred thousand (split, parse, form): a short one shares one
    // block with its header.
    auto n = static_cast<int64_t>(text.size());
    // A zero byte is written just after the text below, so the series must have room for n + 1
    // bytes, even when n is 0.
    Series* s = new_series_for(SeriesKind::Text, n);
    if (n > 0) std::memcpy(s->data.bytes, text.data(), text.size());
    s->length = n;
    s->data.bytes[n] = 0;
    make_series_value(v, type, s);
}

void make_string(Value& v, std::string_view text) {
    make_text(v, TypeCode::String, text);
}

void make_binary(Value& v, const void* bytes, int64_t n) {
    Series* s = new_series(SeriesKind::Bytes, n);
    append_bytes(s, bytes, n);
    make_series_value(v, TypeCode::Binary, s);
}

void make_block(Value& v, int64_t capacity) {
    make_block_of(v, TypeCode::Block, capacity);
}

void make_block_of(Value& v, TypeCode type, int64_t capacity) {
    make_series_value(v, type, new_series(SeriesKind::Cells, capacity));
}

// The folded id is stored in the cell, so same-name tests compare it without a symbol lookup. The
// binding stays null from clear_cell.
void make_word_sym(Value& v, TypeCode code, uint32_t symbol) {
    clear_cell(v);
    v.type = code;
    v.slot = symbol;
    v.p.word.fold = fold_of_symbol(symbol);
}

void make_word(Value& v, TypeCode code, std::string_view name) {
    make_word_sym(v, code, intern(name));
}
