// The arithmetic dispatcher over every pair of scalar datatypes, negate and absolute,
// the sign tests and the logic natives.
//
// The dispatcher looks at the first operand's datatype, then the second's; each pair of
// datatypes has one handler, and a pair or operation without a meaning fails with
// cannot-use. Integers wrap, conversions from floating point saturate, and only the
// zero divisors named below raise divide-by-zero.
#include "scalar/arithmetic.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "scalar/scalar_natives.h"

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMoneyScale = 10000;  // money counts ten-thousandths of a unit

// ---- failures -----------------------------------------------------------------------

// The datatype named is the second operand's when the first is a number, time, date or
// money (the operand the first one could not work with), the first operand's otherwise.
[[noreturn]] void cannot_use(ArithOp op, const Value& a, const Value& b) {
    TypeCode named = a.type;
    switch (a.type) {
        case TypeCode::Integer:
        case TypeCode::Decimal:
        case TypeCode::Time:
        case TypeCode::Date:
        case TypeCode::Money:
            named = b.type;
            break;
        default:
            break;
    }
    raise_error("cannot-use", arith_op_name(op), type_name(named));
}

[[noreturn]] void divide_by_zero() {
    raise_error("divide-by-zero");
}

// ---- 64-bit helpers -------------------------------------------------------------------

// Two's-complement arithmetic that wraps instead of overflowing.
inline int64_t wrap_add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t wrap_sub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t wrap_mul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
inline int64_t wrap_neg(int64_t a) {
    return static_cast<int64_t>(0 - static_cast<uint64_t>(a));
}

// Truncating division and remainder; the one quotient that does not fit (the most
// negative integer divided by -1) wraps to itself instead of trapping. `b` is not 0.
inline int64_t trunc_div(int64_t a, int64_t b) {
    return b == -1 ? wrap_neg(a) : a / b;
}
inline int64_t trunc_rem(int64_t a, int64_t b) {
    return b == -1 ? 0 : a % b;
}

inline int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = trunc_div(a, b);
    return (trunc_rem(a, b) != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

inline bool is_number(const Value& v) {
    return v.type == TypeCode::Integer || v.type == TypeCode::Decimal;
}
inline double number_as_double(const Value& v) {
    return v.type == TypeCode::Integer ? static_cast<double>(v.p.i) : v.p.d;
}
// A decimal taken as an integer is truncated toward zero, saturating.
inline int64_t number_as_integer(const Value& v) {
    return v.type == TypeCode::Integer ? v.p.i : saturate_to_int64(v.p.d);
}
inline bool number_is_zero(const Value& v) {
    return v.type == TypeCode::Integer ? v.p.i == 0 : v.p.d == 0.0;
}

inline uint8_t clamp_byte(__int128 x) {
    return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x);
}

// ---- time and date helpers --------------------------------------------------------------

inline int64_t time_total_nanos(const Value& t) {
    return wrap_add(wrap_mul(t.p.time.seconds, kNanosPerSecond), t.p.time.nanos);
}

// Splits a nanosecond total by truncating division, so both parts carry its sign.
inline void make_time_from_nanos(Value& out, int64_t total) {
    make_time(out, total / kNanosPerSecond, static_cast<int32_t>(total % kNanosPerSecond));
}

// Moves a date by `delta` seconds of its time of day, carrying whole days into the day
// number and leaving the seconds in 0..86399.
inline void shift_date_seconds(Value& date, int64_t delta) {
    int64_t s = wrap_add(date.p.date.seconds, delta);
    int64_t days = floor_div(s, kSecondsPerDay);
    date.p.date.day = wrap_add(date.p.date.day, days);
    date.p.date.seconds = s - days * kSecondsPerDay;
}

// ---- the handlers per pair of datatypes ---------------------------------------------------

void integer_with_integer(Value& out, int64_t x, int64_t y, ArithOp op) {
    switch (op) {
        case ArithOp::Add:
            make_integer(out, wrap_add(x, y));
            return;
        case ArithOp::Subtract:
            make_integer(out, wrap_sub(x, y));
            return;
        case ArithOp::Multiply:
            make_integer(out, wrap_mul(x, y));
            return;
        case ArithOp::Divide:
            // An exact quotient stays an integer; anything else is the decimal ratio.
            if (y == 0) divide_by_zero();
            if (trunc_rem(x, y) == 0) {
                make_integer(out, trunc_div(x, y));
            } else {
                make_decimal(out, static_cast<double>(x) / static_cast<double>(y));
            }
            return;
        case ArithOp::Remainder:
            if (y == 0) divide_by_zero();
            make_integer(out, trunc_rem(x, y));
            return;
        case ArithOp::Power:
            make_decimal(out, std::pow(static_cast<double>(x), static_cast<double>(y)));
            return;
    }
}

void number_with_number(Value& out, double x, double y, ArithOp op) {
    switch (op) {
        case ArithOp::Add:
            make_decimal(out, x + y);
            return;
        case ArithOp::Subtract:
            make_decimal(out, x - y);
            return;
        case ArithOp::Multiply:
            make_decimal(out, x * y);
            return;
        case ArithOp::Divide:
            if (y == 0.0) divide_by_zero();
            make_decimal(out, x / y);
            return;
        case ArithOp::Remainder:
            // The sign follows the dividend; a zero divisor gives not-a-number quietly.
            make_decimal(out, x - std::trunc(x / y) * y);
            return;
        case ArithOp::Power:
            make_decimal(out, std::pow(x, y));
            return;
    }
}

// Tuples of different lengths work over the longer one; a shorter operand contributes
// what its unused slots hold (0, or 255 in the fourth slot of a tuple of three or fewer).
// Sums and differences wrap within a byte here, unlike tuple-and-number arithmetic.
void tuple_with_tuple(Value& out, const Value& a, const Value& b, ArithOp op) {
    int count = std::max(tuple_length(a), tuple_length(b));
    if (count > kMaxTupleLength) count = kMaxTupleLength;
    uint8_t r[kMaxTupleLength] = {};
    for (int i = 0; i < count; ++i) {
        unsigned x = a.p.bytes[i];
        unsigned y = b.p.bytes[i];
        switch (op) {
            case ArithOp::Add:
                r[i] = static_cast<uint8_t>(x + y);
                break;
            case ArithOp::Subtract:
                r[i] = static_cast<uint8_t>(x - y);
                break;
            case ArithOp::Multiply:
                r[i] = static_cast<uint8_t>(std::min(x * y, 255u));
                break;
            case ArithOp::Divide:
                r[i] = static_cast<uint8_t>(y == 0 ? 0 : x / y);
                break;
            case ArithOp::Remainder:
                r[i] = static_cast<uint8_t>(y == 0 ? 0 : x % y);
                break;
            case ArithOp::Power:
                r[i] = 0;
                break;
        }
    }
    make_tuple_n(out, r, count);
}

// Each element is clamped into 0..255. The element is worked out exactly (in 128 bits),
// so a huge number saturates the element rather than wrapping it round.
void tuple_with_number(Value& out, const Value& t, const Value& n, ArithOp op) {
    int count = tuple_length(t);
    int64_t k = number_as_integer(n);
    double d = number_as_double(n);
    uint8_t r[kMaxTupleLength] = {};
    for (int i = 0; i < count; ++i) {
        int64_t a = t.p.bytes[i];
        switch (op) {
            case ArithOp::Add:
                r[i] = clamp_byte(static_cast<__int128>(a) + k);
                break;
            case ArithOp::Subtract:
                r[i] = clamp_byte(static_cast<__int128>(a) - k);
                break;
            case ArithOp::Multiply:
                r[i] = clamp_byte(static_cast<__int128>(a) * k);
                break;
            case ArithOp::Divide: {
                double q = d == 0.0 ? 0.0 : std::floor(static_cast<double>(a) / d);
                r[i] = q > 255.0 ? 255 : q >= 0.0 ? static_cast<uint8_t>(q) : 0;
                break;
            }
            case ArithOp::Remainder:
                r[i] = static_cast<uint8_t>(k == 0 ? 0 : trunc_rem(a, k));
                break;
            case ArithOp::Power:
                r[i] = static_cast<uint8_t>(a);
                break;
        }
    }
    make_tuple_n(out, r, count);
}

// Number times tuple scales each element; only the upper end is clamped, and the
// element keeps the low byte of the rounded product (-1 * 1.2.3 is 255.254.253).
void number_with_tuple(Value& out, const Value& n, const Value& t, ArithOp op) {
    if (op != ArithOp::Multiply) cannot_use(op, n, t);
    int count = tuple_length(t);
    double d = number_as_double(n);
    uint8_t r[kMaxTupleLength] = {};
    for (int i = 0; i < count; ++i) {
        double x = static_cast<double>(t.p.bytes[i]) * d;
        if (x > 255.0) x = 255.0;
        r[i] = static_cast<uint8_t>(nearest_int64(x));
    }
    make_tuple_n(out, r, count);
}

void pair_with_pair(Value& out, const Value& a, const Value& b, ArithOp op) {
    int64_t ax = a.p.xy[0], ay = a.p.xy[1];
    int64_t bx = b.p.xy[0], by = b.p.xy[1];
    switch (op) {
        case ArithOp::Add:
            make_pair(out, wrap_add(ax, bx), wrap_add(ay, by));
            return;
        case ArithOp::Subtract:
            make_pair(out, wrap_sub(ax, bx), wrap_sub(ay, by));
            return;
        case ArithOp::Multiply:
            make_pair(out, wrap_mul(ax, bx), wrap_mul(ay, by));
            return;
        case ArithOp::Divide:
            if (bx == 0 || by == 0) divide_by_zero();
            make_pair(out, trunc_div(ax, bx), trunc_div(ay, by));
            return;
        default:
            cannot_use(op, a, b);
    }
}

// Pair and number, in either order (the caller has settled which operations the order
// allows). Adding moves both components by the number rounded to the nearest integer.
void pair_with_number(Value& out, const Value& pair, const Value& n, ArithOp op) {
    int64_t x = pair.p.xy[0], y = pair.p.xy[1];
    double d = number_as_double(n);
    switch (op) {
        case ArithOp::Add:
        case ArithOp::Subtract: {
            int64_t k = n.type == TypeCode::Integer ? n.p.i : nearest_int64(d);
            if (op == ArithOp::Add) {
                make_pair(out, wrap_add(x, k), wrap_add(y, k));
            } else {
                make_pair(out, wrap_sub(x, k), wrap_sub(y, k));
            }
            return;
        }
        case ArithOp::Multiply:
            make_pair(out, saturate_to_int64(static_cast<double>(x) * d),
                      saturate_to_int64(static_cast<double>(y) * d));
            return;
        case ArithOp::Divide:
            if (number_is_zero(n)) divide_by_zero();
            make_pair(out, saturate_to_int64(static_cast<double>(x) / d),
                      saturate_to_int64(static_cast<double>(y) / d));
            return;
        default:
            cannot_use(op, pair, n);
    }
}

void char_with_integer(Value& out, const Value& c, const Value& k, ArithOp op) {
    uint64_t code = static_cast<uint64_t>(c.p.i);
    uint64_t step = static_cast<uint64_t>(k.p.i);
    switch (op) {
        case ArithOp::Add:
            make_char(out, static_cast<uint8_t>(code + step));
            return;
        case ArithOp::Subtract:
            make_char(out, static_cast<uint8_t>(code - step));
            return;
        default:
            cannot_use(op, c, k);
    }
}

void time_with_time(Value& out, const Value& a, const Value& b, ArithOp op) {
    int64_t x = time_total_nanos(a);
    int64_t y = time_total_nanos(b);
    switch (op) {
        case ArithOp::Add:
            make_time_from_nanos(out, wrap_add(x, y));
            return;
        case ArithOp::Subtract:
            make_time_from_nanos(out, wrap_sub(x, y));
            return;
        case ArithOp::Divide:
            if (y == 0) divide_by_zero();
            make_integer(out, trunc_div(x, y));
            return;
        default:
            cannot_use(op, a, b);
    }
}

// Time and number, in either order. Adding a number moves the whole seconds by the
// number rounded to the nearest integer and leaves the fraction as it was.
void time_with_number(Value& out, const Value& t, const Value& n, ArithOp op) {
    double d = number_as_double(n);
    switch (op) {
        case ArithOp::Add:
        case ArithOp::Subtract: {
            int64_t k = n.type == TypeCode::Integer ? n.p.i : nearest_int64(d);
            int64_t s =
                op == ArithOp::Add ? wrap_add(t.p.time.seconds, k) : wrap_sub(t.p.time.seconds, k);
            int32_t ns = t.p.time.nanos;
            // Keep both parts on the sign of the whole: -0.5 second plus 1 is 0.5 second.
            if (s > 0 && ns < 0) {
                s -= 1;
                ns += kNanosPerSecond;
            } else if (s < 0 && ns > 0) {
                s += 1;
                ns -= kNanosPerSecond;
            }
            make_time(out, s, ns);
            return;
        }
        case ArithOp::Multiply:
            make_time_from_nanos(out, nearest_int64(static_cast<double>(time_total_nanos(t)) * d));
            return;
        case ArithOp::Divide:
            if (number_is_zero(n)) divide_by_zero();
            make_time_from_nanos(
                out, saturate_to_int64(std::floor(static_cast<double>(time_total_nanos(t)) / d)));
            return;
        default:
            cannot_use(op, t, n);
    }
}

void date_with_integer(Value& out, const Value& date, const Value& k, ArithOp op) {
    if (op != ArithOp::Add && op != ArithOp::Subtract) cannot_use(op, date, k);
    Value r = date;
    r.p.date.day =
        op == ArithOp::Add ? wrap_add(r.p.date.day, k.p.i) : wrap_sub(r.p.date.day, k.p.i);
    out = r;
}

// Time of day and zone play no part in the difference of two dates.
void date_with_date(Value& out, const Value& a, const Value& b, ArithOp op) {
    if (op != ArithOp::Subtract) cannot_use(op, a, b);
    make_integer(out, wrap_sub(a.p.date.day, b.p.date.day));
}

// Only a date that has a time of day can be moved by a time; the time's fraction of a
// second is not carried over.
void date_with_time(Value& out, const Value& date, const Value& t, ArithOp op) {
    if (op != ArithOp::Add && op != ArithOp::Subtract) cannot_use(op, date, t);
    if (!has_time(date)) raise_error("cannot-use", arith_op_name(op), "date!");
    Value r = date;
    int64_t delta = t.p.time.seconds;
    shift_date_seconds(r, op == ArithOp::Add ? delta : wrap_neg(delta));
    out = r;
}

void money_with_money(Value& out, const Value& a, const Value& b, ArithOp op) {
    switch (op) {
        case ArithOp::Add:
            make_money(out, wrap_add(a.p.i, b.p.i));
            return;
        case ArithOp::Subtract:
            make_money(out, wrap_sub(a.p.i, b.p.i));
            return;
        case ArithOp::Divide:
            if (b.p.i == 0) divide_by_zero();
            make_decimal(out, static_cast<double>(a.p.i) / static_cast<double>(b.p.i));
            return;
        default:
            cannot_use(op, a, b);
    }
}

// A number added to money counts whole units. An integer that fits is scaled exactly;
// past the range of doubles' exact integers the product would lose units.
int64_t number_as_money_units(const Value& n) {
    if (n.type == TypeCode::Integer) {
        int64_t units;
        if (!__builtin_mul_overflow(n.p.i, kMoneyScale, &units)) return units;
    }
    return nearest_int64(number_as_double(n) * static_cast<double>(kMoneyScale));
}

void money_with_number(Value& out, const Value& m, const Value& n, ArithOp op) {
    double d = number_as_double(n);
    switch (op) {
        case ArithOp::Add:
            make_money(out, wrap_add(m.p.i, number_as_money_units(n)));
            return;
        case ArithOp::Subtract:
            make_money(out, wrap_sub(m.p.i, number_as_money_units(n)));
            return;
        case ArithOp::Multiply:
            make_money(out, nearest_int64(static_cast<double>(m.p.i) * d));
            return;
        case ArithOp::Divide:
            if (number_is_zero(n)) divide_by_zero();
            make_money(out, nearest_int64(static_cast<double>(m.p.i) / d));
            return;
        default:
            cannot_use(op, m, n);
    }
}

void number_with_money(Value& out, const Value& n, const Value& m, ArithOp op) {
    switch (op) {
        case ArithOp::Add:
            make_money(out, wrap_add(number_as_money_units(n), m.p.i));
            return;
        case ArithOp::Subtract:
            make_money(out, wrap_sub(number_as_money_units(n), m.p.i));
            return;
        case ArithOp::Multiply:
            make_money(out, nearest_int64(static_cast<double>(m.p.i) * number_as_double(n)));
            return;
        default:
            cannot_use(op, n, m);
    }
}

// Integer or decimal first.
void number_first(Value& out, const Value& a, const Value& b, ArithOp op) {
    switch (b.type) {
        case TypeCode::Integer:
            if (a.type == TypeCode::Integer) {
                integer_with_integer(out, a.p.i, b.p.i, op);
                return;
            }
            number_with_number(out, a.p.d, static_cast<double>(b.p.i), op);
            return;
        case TypeCode::Decimal:
            number_with_number(out, number_as_double(a), b.p.d, op);
            return;
        case TypeCode::Tuple:
            number_with_tuple(out, a, b, op);
            return;
        case TypeCode::Pair:
            if (op != ArithOp::Add && op != ArithOp::Multiply) cannot_use(op, a, b);
            pair_with_number(out, b, a, op);
            return;
        case TypeCode::Time:
            if (op != ArithOp::Add && op != ArithOp::Multiply) cannot_use(op, a, b);
            time_with_number(out, b, a, op);
            return;
        case TypeCode::Date:
            if (a.type != TypeCode::Integer || op != ArithOp::Add) cannot_use(op, a, b);
            date_with_integer(out, b, a, op);
            return;
        case TypeCode::Money:
            number_with_money(out, a, b, op);
            return;
        default:
            cannot_use(op, a, b);
    }
}

}  // namespace

// ---- shared entries -----------------------------------------------------------------------

const char* arith_op_name(ArithOp op) {
    switch (op) {
        case ArithOp::Add:
            return "add";
        case ArithOp::Subtract:
            return "subtract";
        case ArithOp::Multiply:
            return "multiply";
        case ArithOp::Divide:
            return "divide";
        case ArithOp::Remainder:
            return "remainder";
        case ArithOp::Power:
            return "power";
    }
    return "?";
}

int64_t saturate_to_int64(double x) {
    // 2^63 is exactly representable; every double below it and at or above -2^63 fits.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return kMinInt64;
    return static_cast<int64_t>(x);
}

int64_t nearest_int64(double x) {
    // The nearest integer to a value beyond the range is the limit on its side.
    if (x >= 9223372036854775807.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return kMinInt64;
    return saturate_to_int64(std::round(x));
}

void arith_dispatch(Value& out, const Value& a, const Value& b, ArithOp op) {
    // Handlers build the result in a local cell, so `out` may be one of the operands.
    Value r;
    switch (a.type) {
        case TypeCode::Integer:
        case TypeCode::Decimal:
            number_first(r, a, b, op);
            break;
        case TypeCode::Tuple:
            if (b.type == TypeCode::Tuple) {
                tuple_with_tuple(r, a, b, op);
            } else if (is_number(b)) {
                tuple_with_number(r, a, b, op);
            } else {
                cannot_use(op, a, b);
            }
            break;
        case TypeCode::Pair:
            if (b.type == TypeCode::Pair) {
                pair_with_pair(r, a, b, op);
            } else if (is_number(b)) {
                pair_with_number(r, a, b, op);
            } else {
                cannot_use(op, a, b);
            }
            break;
        case TypeCode::Char:
            if (b.type != TypeCode::Integer) cannot_use(op, a, b);
            char_with_integer(r, a, b, op);
            break;
        case TypeCode::Time:
            if (b.type == TypeCode::Time) {
                time_with_time(r, a, b, op);
            } else if (is_number(b)) {
                time_with_number(r, a, b, op);
            } else if (b.type == TypeCode::Date && op == ArithOp::Add) {
                date_with_time(r, b, a, op);
            } else {
                cannot_use(op, a, b);
            }
            break;
        case TypeCode::Date:
            if (b.type == TypeCode::Integer) {
                date_with_integer(r, a, b, op);
            } else if (b.type == TypeCode::Date) {
                date_with_date(r, a, b, op);
            } else if (b.type == TypeCode::Time) {
                date_with_time(r, a, b, op);
            } else {
                cannot_use(op, a, b);
            }
            break;
        case TypeCode::Money:
            if (b.type == TypeCode::Money) {
                money_with_money(r, a, b, op);
            } else if (is_number(b)) {
                money_with_number(r, a, b, op);
            } else {
                cannot_use(op, a, b);
            }
            break;
        default:
            cannot_use(op, a, b);
    }
    out = r;
}

void arith_negate(Value& out, const Value& v) {
    Value r = v;
    switch (v.type) {
        case TypeCode::Integer:
        case TypeCode::Money:
            r.p.i = wrap_neg(v.p.i);
            break;
        case TypeCode::Decimal:
            r.p.d = -v.p.d;
            break;
        case TypeCode::Pair:
            r.p.xy[0] = wrap_neg(v.p.xy[0]);
            r.p.xy[1] = wrap_neg(v.p.xy[1]);
            break;
        case TypeCode::Time:
            r.p.time.seconds = wrap_neg(v.p.time.seconds);
            r.p.time.nanos = -v.p.time.nanos;
            break;
        default:
            break;
    }
    out = r;
}

// ---- natives --------------------------------------------------------------------------------

void native_add(Value& result, Value* args, int) {
    arith_add(result, args[0], args[1]);
}
void native_subtract(Value& result, Value* args, int) {
    arith_subtract(result, args[0], args[1]);
}
void native_multiply(Value& result, Value* args, int) {
    arith_dispatch(result, args[0], args[1], ArithOp::Multiply);
}
void native_divide(Value& result, Value* args, int) {
    arith_dispatch(result, args[0], args[1], ArithOp::Divide);
}
void native_remainder(Value& result, Value* args, int) {
    arith_dispatch(result, args[0], args[1], ArithOp::Remainder);
}
void native_power(Value& result, Value* args, int) {
    arith_dispatch(result, args[0], args[1], ArithOp::Power);
}

void native_negate(Value& result, Value* args, int) {
    arith_negate(result, args[0]);
}

// Only integers and decimals have a magnitude here; the most negative integer has none
// that fits and comes back as it is. Every other value is returned unchanged.
void native_absolute(Value& result, Value* args, int) {
    const Value& v = args[0];
    result = v;
    if (v.type == TypeCode::Integer && v.p.i < 0 && v.p.i != kMinInt64) {
        result.p.i = -v.p.i;
    } else if (v.type == TypeCode::Decimal) {
        result.p.d = std::fabs(v.p.d);
    }
}

// The sign tests know integers and decimals; every other value answers false.
namespace {

int number_sign(const Value& v) {
    if (v.type == TypeCode::Integer) return v.p.i < 0 ? -1 : v.p.i > 0 ? 1 : 0;
    if (v.type == TypeCode::Decimal) return v.p.d < 0.0 ? -1 : v.p.d > 0.0 ? 1 : 0;
    return 2;  // no sign: not a number, or a decimal that is not-a-number
}

}  // namespace

void native_zero_q(Value& result, Value* args, int) {
    const Value& v = args[0];
    bool zero = (v.type == TypeCode::Integer && v.p.i == 0) ||
                (v.type == TypeCode::Decimal && v.p.d == 0.0);
    make_logic(result, zero);
}
void native_positive_q(Value& result, Value* args, int) {
    make_logic(result, number_sign(args[0]) == 1);
}
void native_negative_q(Value& result, Value* args, int) {
    make_logic(result, number_sign(args[0]) == -1);
}

// Parity is an integer's lowest bit; other values are neither odd nor even.
void native_odd_q(Value& result, Value* args, int) {
    make_logic(result, args[0].type == TypeCode::Integer && (args[0].p.i & 1) != 0);
}
void native_even_q(Value& result, Value* args, int) {
    make_logic(result, args[0].type == TypeCode::Integer && (args[0].p.i & 1) == 0);
}

// The logic natives work on the truth of their arguments (none, unset and false are
// false), which are already evaluated by the time they run.
void native_not(Value& result, Value* args, int) {
    make_logic(result, !is_true(args[0]));
}
void native_and(Value& result, Value* args, int) {
    make_logic(result, is_true(args[0]) && is_true(args[1]));
}
void native_or(Value& result, Value* args, int) {
    make_logic(result, is_true(args[0]) || is_true(args[1]));
}
void native_xor(Value& result, Value* args, int) {
    make_logic(result, is_true(args[0]) != is_true(args[1]));
}
