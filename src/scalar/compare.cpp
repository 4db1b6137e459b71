// Value equality (lax and strict), value ordering, and the natives built on them:
// equal? and its variants, same?, the ordering tests, minimum and maximum.
#include "scalar/compare.h"

#include <algorithm>
#include <cstring>

#include "core/eval.h"
#include "core/series.h"
#include "core/symbols.h"
#include "scalar/scalar_natives.h"

namespace {

template <typename T>
inline int three_way(T x, T y) {
    return x < y ? -1 : (y < x ? 1 : 0);  // a not-a-number decimal orders as equal
}

inline bool is_number_type(TypeCode t) {
    return t == TypeCode::Integer || t == TypeCode::Decimal;
}

inline double number_as_double(const Value& v) {
    return v.type == TypeCode::Integer ? static_cast<double>(v.p.i) : v.p.d;
}

// A date's instant in seconds: its day and time of day, less its zone. A date without a
// time of day counts from midnight.
inline int64_t date_instant(const Value& v) {
    int64_t seconds = has_time(v) ? v.p.date.seconds : 0;
    uint64_t instant = static_cast<uint64_t>(v.p.date.day) * 86400 +
                       static_cast<uint64_t>(seconds) - static_cast<uint64_t>(v.extra * 60);
    return static_cast<int64_t>(instant);  // wraps rather than overflows for far dates
}

// The series datatypes whose identity same? looks at.
inline bool has_identity_position(TypeCode t) {
    return is_text_type(t) || t == TypeCode::Binary || t == TypeCode::Block || t == TypeCode::Paren;
}

bool bytes_equal(const Value& a, const Value& b) {
    int64_t n = length_from_index(a);
    if (n != length_from_index(b)) return false;
    return n == 0 || std::memcmp(bytes_at_index(a), bytes_at_index(b), n) == 0;
}

bool cells_equal(const Value& a, const Value& b, bool strict) {
    int64_t n = length_from_index(a);
    if (n != length_from_index(b)) return false;
    check_stack();  // blocks nest, and may even hold themselves
    const Value* x = cells_at_index(a);
    const Value* y = cells_at_index(b);
    for (int64_t i = 0; i < n; ++i) {
        if (!values_equal(x[i], y[i], strict)) return false;
    }
    return true;
}

// Spellings ordered ignoring ASCII letter case; a name that is a prefix of the other
// comes first.
int compare_names(const Value& a, const Value& b) {
    if (fold_of(a) == fold_of(b)) return 0;
    const char* x = symbol_name(symbol_of(a));
    const char* y = symbol_name(symbol_of(b));
    uint32_t nx = symbol_length(symbol_of(a));
    uint32_t ny = symbol_length(symbol_of(b));
    uint32_t n = std::min(nx, ny);
    for (uint32_t i = 0; i < n; ++i) {
        auto cx = static_cast<unsigned char>(fold_char(x[i]));
        auto cy = static_cast<unsigned char>(fold_char(y[i]));
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    return three_way(nx, ny);
}

// Strings order by their whole series from the head, whatever the values' positions:
// bytes as unsigned, then the shorter first. Letter case counts.
int compare_string_series(const Value& a, const Value& b) {
    const Series* x = series_of(a);
    const Series* y = series_of(b);
    int64_t n = std::min(x->length, y->length);
    int c = n > 0 ? std::memcmp(x->data.bytes, y->data.bytes, n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return three_way(x->length, y->length);
}

int compare_tuples(const Value& a, const Value& b) {
    // Slots past a tuple's count hold 0 (255 in the fourth slot of a short tuple), and
    // take part as they are.
    int n = std::max(tuple_length(a), tuple_length(b));
    for (int i = 0; i < n && i < kMaxTupleLength; ++i) {
        if (a.p.bytes[i] != b.p.bytes[i]) return a.p.bytes[i] < b.p.bytes[i] ? -1 : 1;
    }
    return 0;
}

// Element-wise minimum or maximum of two tuples over the longer count (at most 10).
void tuple_extreme(Value& out, const Value& a, const Value& b, bool want_max) {
    int count = std::min(std::max(tuple_length(a), tuple_length(b)), kMaxTupleLength);
    uint8_t r[kMaxTupleLength] = {};
    for (int i = 0; i < count; ++i) {
        r[i] =
            want_max ? std::max(a.p.bytes[i], b.p.bytes[i]) : std::min(a.p.bytes[i], b.p.bytes[i]);
    }
    make_tuple_n(out, r, count);
}

}  // namespace

bool values_equal(const Value& a, const Value& b, bool strict) {
    if (a.type != b.type) {
        // Only an integer and a decimal of the same value cross datatypes, and only laxly.
        if (strict) return false;
        if (a.type == TypeCode::Integer && b.type == TypeCode::Decimal) {
            return static_cast<double>(a.p.i) == b.p.d;
        }
        if (a.type == TypeCode::Decimal && b.type == TypeCode::Integer) {
            return a.p.d == static_cast<double>(b.p.i);
        }
        return false;
    }
    switch (a.type) {
        case TypeCode::None:
        case TypeCode::Unset:
            return true;
        case TypeCode::Integer:
        case TypeCode::Money:
        case TypeCode::Char:
        case TypeCode::Logic:
        case TypeCode::Datatype:
            return a.p.i == b.p.i;
        case TypeCode::Decimal:
            return a.p.d == b.p.d;
        case TypeCode::Word:
        case TypeCode::SetWord:
        case TypeCode::GetWord:
        case TypeCode::LitWord:
        case TypeCode::Refinement:
            return fold_of(a) == fold_of(b);
        case TypeCode::String:
        case TypeCode::Binary:
        case TypeCode::File:
        case TypeCode::Url:
        case TypeCode::Email:
        case TypeCode::Issue:
        case TypeCode::Tag:
            return bytes_equal(a, b);
        case TypeCode::Block:
        case TypeCode::Paren:
            return cells_equal(a, b, strict);
        case TypeCode::Tuple:
            return a.slot == b.slot &&
                   std::memcmp(a.p.bytes, b.p.bytes, std::min<uint32_t>(a.slot, 16)) == 0;
        case TypeCode::Pair:
            return a.p.xy[0] == b.p.xy[0] && a.p.xy[1] == b.p.xy[1];
        case TypeCode::Time:
            return a.p.time.seconds == b.p.time.seconds && a.p.time.nanos == b.p.time.nanos;
        case TypeCode::Date:
            return date_instant(a) == date_instant(b);
        default:
            // Everything else is equal only to itself: the same series (paths, bitsets),
            // object, function, error, image or external record.
            return a.p.ptr.raw == b.p.ptr.raw;
    }
}

namespace {

bool holds_number(const Value& v) {
    return !has_series(v) && !is_any_word(v) && v.type != TypeCode::Object && !is_callable(v) &&
           v.type != TypeCode::Error && v.type != TypeCode::Image && v.type != TypeCode::Library &&
           v.type != TypeCode::Struct;
}

}  // namespace

int compare_values(const Value& a, const Value& b, bool) {
    TypeCode ta = a.type;
    TypeCode tb = b.type;
    if (ta == TypeCode::Integer && tb == TypeCode::Integer) return three_way(a.p.i, b.p.i);
    if (is_number_type(ta) && is_number_type(tb)) {
        return three_way(number_as_double(a), number_as_double(b));
    }
    // A decimal against another datatype whose payload is a number compares with that
    // number: a char's code, a time's whole seconds, money's ten-thousandths. Payloads
    // that are references (series, objects, functions, words) have no order with numbers,
    // so sorting a mixed block does not depend on where things sit in memory.
    if (ta == TypeCode::Decimal)
        return holds_number(b) ? three_way(a.p.d, static_cast<double>(b.p.i)) : 0;
    if (tb == TypeCode::Decimal)
        return holds_number(a) ? three_way(static_cast<double>(a.p.i), b.p.d) : 0;
    if (ta == TypeCode::Char && tb == TypeCode::Char) {
        return three_way(static_cast<uint8_t>(a.p.i), static_cast<uint8_t>(b.p.i));
    }
    if (is_word_type(ta) && is_word_type(tb)) return compare_names(a, b);
    if (ta != tb) return 0;
    switch (ta) {
        case TypeCode::Pair: {
            int c = three_way(a.p.xy[0], b.p.xy[0]);
            return c != 0 ? c : three_way(a.p.xy[1], b.p.xy[1]);
        }
        case TypeCode::Tuple:
            return compare_tuples(a, b);
        case TypeCode::Date:
            return three_way(date_instant(a), date_instant(b));
        case TypeCode::Time:
            return three_way(static_cast<double>(a.p.time.seconds) + a.p.time.nanos / 1e9,
                             static_cast<double>(b.p.time.seconds) + b.p.time.nanos / 1e9);
        case TypeCode::Money:
            return three_way(a.p.i, b.p.i);
        case TypeCode::String:
            return compare_string_series(a, b);
        default:
            return 0;
    }
}

bool values_same(const Value& a, const Value& b) {
    if (has_identity_position(a.type) && has_identity_position(b.type)) {
        return series_of(a) == series_of(b) && index_of(a) == index_of(b);
    }
    return values_equal(a, b, true);
}

// ---- natives --------------------------------------------------------------------------------

void native_equal_q(Value& result, Value* args, int) {
    make_logic(result, values_equal(args[0], args[1], false));
}
void native_not_equal_q(Value& result, Value* args, int) {
    make_logic(result, !values_equal(args[0], args[1], false));
}
void native_strict_equal_q(Value& result, Value* args, int) {
    make_logic(result, values_equal(args[0], args[1], true));
}
void native_strict_not_equal_q(Value& result, Value* args, int) {
    make_logic(result, !values_equal(args[0], args[1], true));
}
void native_same_q(Value& result, Value* args, int) {
    make_logic(result, values_same(args[0], args[1]));
}

void native_lesser_q(Value& result, Value* args, int) {
    make_logic(result, compare_values(args[0], args[1]) < 0);
}
void native_greater_q(Value& result, Value* args, int) {
    make_logic(result, compare_values(args[0], args[1]) > 0);
}
void native_lesser_or_equal_q(Value& result, Value* args, int) {
    make_logic(result, compare_values(args[0], args[1]) <= 0);
}
void native_greater_or_equal_q(Value& result, Value* args, int) {
    make_logic(result, compare_values(args[0], args[1]) >= 0);
}

// Pairs and tuples take the extreme of each component. Other values follow the
// ordering, and a tie (or values with no order between them) keeps the first.
void native_minimum(Value& result, Value* args, int) {
    const Value& a = args[0];
    const Value& b = args[1];
    if (a.type == TypeCode::Pair && b.type == TypeCode::Pair) {
        make_pair(result, std::min(a.p.xy[0], b.p.xy[0]), std::min(a.p.xy[1], b.p.xy[1]));
    } else if (a.type == TypeCode::Tuple && b.type == TypeCode::Tuple) {
        tuple_extreme(result, a, b, false);
    } else {
        result = compare_values(a, b) <= 0 ? a : b;
    }
}
void native_maximum(Value& result, Value* args, int) {
    const Value& a = args[0];
    const Value& b = args[1];
    if (a.type == TypeCode::Pair && b.type == TypeCode::Pair) {
        make_pair(result, std::max(a.p.xy[0], b.p.xy[0]), std::max(a.p.xy[1], b.p.xy[1]));
    } else if (a.type == TypeCode::Tuple && b.type == TypeCode::Tuple) {
        tuple_extreme(result, a, b, true);
    } else {
        result = compare_values(a, b) < 0 ? b : a;
    }
}
