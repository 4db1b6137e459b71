// The value cell: one tagged 24-byte cell per datum, copied whole wherever it goes.
// Series datatypes point at a shared Series; copying the cell shares the series.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

struct Series;
struct Context;
struct FunctionRecord;
struct ErrorRecord;
struct ImageBuffer;
struct LibraryRecord;
struct StructRecord;

enum class TypeCode : uint8_t {
    None = 0,
    Unset,
    Logic,
    Integer,
    Decimal,
    Char,
    Tuple,
    Pair,
    String,
    Binary,
    Block,
    Word,
    SetWord,
    GetWord,
    LitWord,
    Refinement,
    Paren,
    Path,
    File,
    Url,
    Email,
    Issue,
    Tag,
    Object,
    Function,
    Native,
    Op,
    Datatype,
    Error,
    Time,
    Date,
    Money,
    Image,
    Vector,
    Bitset,
    SetPath,
    GetPath,
    LitPath,
    Library,
    Routine,
    Struct,
    Port,  // only ever the payload of a datatype! value
};

constexpr int kTypeCount = 42;

// Header flag bits.
constexpr uint8_t kFlagNewLine = 1;  // a line break precedes this cell in its block
constexpr uint8_t kFlagHasTime = 2;  // date! carries a time of day

constexpr int kMaxTupleLength = 10;

// Layout: an 8-byte header (type, flags, a 16-bit and a 32-bit slot whose meaning
// depends on the type) and a 16-byte payload.
//   logic, integer, char, money, datatype: payload.i (char: the byte; datatype: the code)
//   decimal: payload.d
//   tuple: slot = component count, payload.bytes[0..9]
//   pair: payload.xy[0], payload.xy[1]
//   series types and bitset: slot = index, payload.ser.series
//   word family: slot = symbol id, payload.word.binding, payload.word.fold
//   object: payload.ptr.context; function, native, routine: payload.ptr.function
//   error: payload.ptr.error; image: payload.ptr.image; library: payload.ptr.library;
//   struct: payload.ptr.structure
//   time: payload.time.seconds, payload.time.nanos (both carry the sign of the whole)
//   date: payload.date.day, payload.date.seconds; slot = nanoseconds; extra = zone minutes;
//         kFlagHasTime in flags
struct Value {
    TypeCode type;
    uint8_t flags;
    int16_t extra;
    uint32_t slot;
    union Payload {
        int64_t i;
        double d;
        uint8_t bytes[16];
        int64_t xy[2];
        struct {
            Series* series;
            void* unused;
        } ser;
        struct {
            Context* binding;
            uint32_t fold;  // case-folded symbol id, for one-compare name tests
            uint32_t pad;
        } word;
        union {
            Context* context;
            FunctionRecord* function;
            ErrorRecord* error;
            ImageBuffer* image;
            LibraryRecord* library;
            StructRecord* structure;
            void* raw;
        } ptr;
        struct {
            int64_t seconds;
            int32_t nanos;
            int32_t pad;
        } time;
        struct {
            int64_t day;
            int64_t seconds;
        } date;
    } p;
};

static_assert(sizeof(Value) <= 24, "a value cell must stay within 24 bytes");

// ---- type tests -----------------------------------------------------------

inline bool is_none(const Value& v) {
    return v.type == TypeCode::None;
}
inline bool is_unset(const Value& v) {
    return v.type == TypeCode::Unset;
}
inline bool is_type(const Value& v, TypeCode t) {
    return v.type == t;
}

// string!, file!, url!, email!, issue!, tag!: text series.
inline bool is_text_type(TypeCode t) {
    return t == TypeCode::String || (t >= TypeCode::File && t <= TypeCode::Tag);
}
inline bool is_text(const Value& v) {
    return is_text_type(v.type);
}

// block!, paren! and the four path kinds: cell series.
inline bool is_block_type(TypeCode t) {
    return t == TypeCode::Block || t == TypeCode::Paren || t == TypeCode::Path ||
           (t >= TypeCode::SetPath && t <= TypeCode::LitPath);
}
inline bool is_cells(const Value& v) {
    return is_block_type(v.type);
}

inline bool is_path_type(TypeCode t) {
    return t == TypeCode::Path || (t >= TypeCode::SetPath && t <= TypeCode::LitPath);
}

// Every value whose payload is a Series (bitset! included).
inline bool is_series_type(TypeCode t) {
    return is_text_type(t) || is_block_type(t) || t == TypeCode::Binary || t == TypeCode::Bitset;
}
inline bool has_series(const Value& v) {
    return is_series_type(v.type);
}

inline bool is_word_type(TypeCode t) {
    return t >= TypeCode::Word && t <= TypeCode::Refinement;
}
inline bool is_any_word(const Value& v) {
    return is_word_type(v.type);
}

inline bool is_callable(const Value& v) {
    return v.type == TypeCode::Function || v.type == TypeCode::Native ||
           v.type == TypeCode::Routine;
}

// None and unset are false, a logic! is its flag, everything else is true.
inline bool is_true(const Value& v) {
    if (v.type == TypeCode::Logic) return v.p.i != 0;
    return v.type != TypeCode::None && v.type != TypeCode::Unset;
}

// ---- constructors -----------------------------------------------------------
// Each clears the cell first, so unused payload is always zero.

inline void clear_cell(Value& v) {
    std::memset(static_cast<void*>(&v), 0, sizeof(Value));
}
inline void make_none(Value& v) {
    clear_cell(v);
}
inline void make_unset(Value& v) {
    clear_cell(v);
    v.type = TypeCode::Unset;
}
inline void make_logic(Value& v, bool flag) {
    clear_cell(v);
    v.type = TypeCode::Logic;
    v.p.i = flag ? 1 : 0;
}
inline void make_integer(Value& v, int64_t n) {
    clear_cell(v);
    v.type = TypeCode::Integer;
    v.p.i = n;
}
inline void make_decimal(Value& v, double d) {
    clear_cell(v);
    v.type = TypeCode::Decimal;
    v.p.d = d;
}
inline void make_char(Value& v, uint8_t c) {
    clear_cell(v);
    v.type = TypeCode::Char;
    v.p.i = c;
}
inline void make_money(Value& v, int64_t units) {  // 1/10000 units
    clear_cell(v);
    v.type = TypeCode::Money;
    v.p.i = units;
}
inline void make_pair(Value& v, int64_t x, int64_t y) {
    clear_cell(v);
    v.type = TypeCode::Pair;
    v.p.xy[0] = x;
    v.p.xy[1] = y;
}
inline void make_datatype(Value& v, TypeCode code) {
    clear_cell(v);
    v.type = TypeCode::Datatype;
    v.p.i = static_cast<int64_t>(code);
}
// Count 3 when d is 255, else 4.
void make_tuple(Value& v, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// A tuple of `count` components (1..10) from `bytes`; components past the count are zero,
// except that a tuple of 3 or fewer stores 255 in its fourth byte.
void make_tuple_n(Value& v, const uint8_t* bytes, int count);
void make_time(Value& v, int64_t seconds, int32_t nanos);
void make_date(Value& v, int64_t day, int64_t seconds, int32_t nanos, int zone_minutes,
               bool has_time);
void make_native(Value& v, FunctionRecord* record);
void make_function_value(Value& v, FunctionRecord* record);
void make_object(Value& v, Context* context);

// Series-backed values. `make_series_value` wraps an existing series.
void make_series_value(Value& v, TypeCode type, Series* series, uint32_t index = 0);
void make_string(Value& v, std::string_view text);
void make_text(Value& v, TypeCode type, std::string_view text);  // file!, url!, tag!, ...
void make_binary(Value& v, const void* bytes, int64_t n);
void make_block(Value& v, int64_t capacity = 8);
void make_block_of(Value& v, TypeCode type, int64_t capacity = 8);  // paren!, path!, ...

// Word family; `code` is Word .. Refinement. The binding stays null.
void make_word(Value& v, TypeCode code, std::string_view name);
void make_word_sym(Value& v, TypeCode code, uint32_t symbol);

// ---- accessors --------------------------------------------------------------

inline Series* series_of(const Value& v) {
    return v.p.ser.series;
}
inline uint32_t index_of(const Value& v) {
    return v.slot;
}
inline uint32_t symbol_of(const Value& v) {
    return v.slot;
}
inline uint32_t fold_of(const Value& v) {
    return v.p.word.fold;
}
inline Context* binding_of(const Value& v) {
    return v.p.word.binding;
}
inline bool has_time(const Value& v) {
    return (v.flags & kFlagHasTime) != 0;
}
inline int tuple_length(const Value& v) {
    return static_cast<int>(v.slot);
}
inline TypeCode datatype_code(const Value& v) {
    return static_cast<TypeCode>(v.p.i);
}

// The datatype's name as mold prints it ("integer!"), for codes 0..41.
const char* type_name(TypeCode code);
// Name of a word-family value (its interned spelling).
const char* word_name(const Value& v);
