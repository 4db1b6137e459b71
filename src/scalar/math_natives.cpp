// Math natives: trigonometry (degrees unless /radians), logarithms, exp, square-root,
// round with its refinements, random and the generator's seeding routine.
// None raises an error for a domain problem: results come back infinite or not-a-number.
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/call.h"
#include "core/errors.h"
#include "core/series.h"
#include "scalar/byte_codecs.h"
#include "scalar/scalar_natives.h"

namespace {

constexpr double kPi = 3.141592653589793;

// An integer or decimal argument as a double; other values are refused here because the
// native's own spec may not have checked them.
double number_arg(const Value& v, const char* native, const char* arg) {
    if (v.type == TypeCode::Integer) return static_cast<double>(v.p.i);
    if (v.type == TypeCode::Decimal) return v.p.d;
    raise_expect_arg(native, arg, "number!");
}

// Degree conversions are done in extended precision and rounded once, so that 90 degrees
// becomes exactly the double nearest to pi/2.
double degrees_to_radians(double degrees) {
    return static_cast<double>(static_cast<long double>(degrees) * kPi / 180.0L);
}
double radians_to_degrees(double radians) {
    return static_cast<double>(static_cast<long double>(radians) * 180.0L / kPi);
}

using UnaryMath = double (*)(double);

void trig_forward(Value& result, Value* args, const char* native, UnaryMath fn) {
    double x = number_arg(args[0], native, "value");
    if (!refinement_given(args, "radians")) x = degrees_to_radians(x);
    make_decimal(result, fn(x));
}

void trig_inverse(Value& result, Value* args, const char* native, UnaryMath fn) {
    double y = fn(number_arg(args[0], native, "value"));
    if (!refinement_given(args, "radians")) y = radians_to_degrees(y);
    make_decimal(result, y);
}

double log_base_2(double x) {
    return std::log(x) / 0.6931471805599453;
}

void unary_math(Value& result, Value* args, const char* native, UnaryMath fn) {
    make_decimal(result, fn(number_arg(args[0], native, "value")));
}

}  // namespace

void native_sine(Value& result, Value* args, int) {
    trig_forward(result, args, "sine", [](double x) { return std::sin(x); });
}
void native_cosine(Value& result, Value* args, int) {
    trig_forward(result, args, "cosine", [](double x) { return std::cos(x); });
}
void native_tangent(Value& result, Value* args, int) {
    trig_forward(result, args, "tangent", [](double x) { return std::tan(x); });
}
void native_arcsine(Value& result, Value* args, int) {
    trig_inverse(result, args, "arcsine", [](double x) { return std::asin(x); });
}
void native_arccosine(Value& result, Value* args, int) {
    trig_inverse(result, args, "arccosine", [](double x) { return std::acos(x); });
}
void native_arctangent(Value& result, Value* args, int) {
    trig_inverse(result, args, "arctangent", [](double x) { return std::atan(x); });
}

void native_exp(Value& result, Value* args, int) {
    unary_math(result, args, "exp", [](double x) { return std::exp(x); });
}
void native_log_e(Value& result, Value* args, int) {
    unary_math(result, args, "log-e", [](double x) { return std::log(x); });
}
void native_log_10(Value& result, Value* args, int) {
    unary_math(result, args, "log-10", [](double x) { return std::log10(x); });
}
void native_log_2(Value& result, Value* args, int) {
    unary_math(result, args, "log-2", log_base_2);
}
void native_square_root(Value& result, Value* args, int) {
    unary_math(result, args, "square-root", [](double x) { return std::sqrt(x); });
}

// ---- round ----------------------------------------------------------------------------

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

// Nearest 64-bit integer, halves away from zero; beyond the range, the limit on that side;
// not a number gives the most negative integer, as every float-to-integer conversion does.
int64_t nearest_int(double x) {
    if (x >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    double r = std::round(x);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

enum class RoundMode { Nearest, Even, HalfDown, HalfCeiling, Down, Floor, Ceiling };

RoundMode round_mode(const Value* args) {
    // The first of the direct modes wins; the tie rules apply only to rounding to nearest.
    if (refinement_given(args, "down")) return RoundMode::Down;
    if (refinement_given(args, "floor")) return RoundMode::Floor;
    if (refinement_given(args, "ceiling")) return RoundMode::Ceiling;
    if (refinement_given(args, "even")) return RoundMode::Even;
    if (refinement_given(args, "half-down")) return RoundMode::HalfDown;
    if (refinement_given(args, "half-ceiling")) return RoundMode::HalfCeiling;
    return RoundMode::Nearest;
}

double round_quotient(double m, RoundMode mode) {
    switch (mode) {
        case RoundMode::Down:
            return std::trunc(m);
        case RoundMode::Floor:
            return std::floor(m);
        case RoundMode::Ceiling:
            return std::ceil(m);
        default:
            break;
    }
    double r = std::floor(m);
    double f = m - r;
    if (f > 0.5) return r + 1;
    if (f < 0.5) return r;
    switch (mode) {
        case RoundMode::Even:
            return std::fmod(r, 2.0) != 0 ? r + 1 : r;
        case RoundMode::HalfDown:
            return m < 0 ? r + 1 : r;
        case RoundMode::HalfCeiling:
            return r + 1;
        default:
            return m >= 0 ? r + 1 : r;
    }
}

// Integers rounded to an integer step are done exactly, so values beyond 2^53 keep every
// digit. The results agree with the floating-point rule wherever that one is exact.
int64_t round_integer(int64_t n, int64_t step, RoundMode mode) {
    __int128 big_n = n, e = step;
    __int128 qt = big_n / e;
    __int128 rt = big_n % e;
    __int128 qf = (rt != 0 && ((rt < 0) != (e < 0))) ? qt - 1 : qt;  // floor(n / e)
    __int128 rf = big_n - qf * e;                                    // sign of e, |rf| < |e|
    __int128 q;
    switch (mode) {
        case RoundMode::Down:
            q = qt;
            break;
        case RoundMode::Floor:
            q = qf;
            break;
        case RoundMode::Ceiling:
            q = rf != 0 ? qf + 1 : qf;
            break;
        default: {
            __int128 twice = 2 * (rf < 0 ? -rf : rf);
            __int128 whole = e < 0 ? -e : e;
            if (twice > whole)
                q = qf + 1;
            else if (twice < whole)
                q = qf;
            else if (mode == RoundMode::Even)
                q = (qf % 2 != 0) ? qf + 1 : qf;
            else if (mode == RoundMode::HalfDown)
                q = qf < 0 ? qf + 1 : qf;  // the quotient is qf + 0.5: negative when qf < 0
            else if (mode == RoundMode::HalfCeiling)
                q = qf + 1;
            else
                q = qf >= 0 ? qf + 1 : qf;
        }
    }
    // A multiple beyond the 64-bit range stops at the limit on its side.
    __int128 r = q * e;
    if (r > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (r < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

double time_seconds(const Value& t) {
    return static_cast<double>(t.p.time.seconds) + t.p.time.nanos / 1e9;
}

// A time! from a count of seconds, with both parts carrying the sign of the whole.
void make_time_from_seconds(Value& out, double seconds) {
    double whole = std::floor(seconds);
    int64_t s = nearest_int(whole);
    int64_t ns = nearest_int((seconds - whole) * 1e9);
    if (ns >= kNanosPerSecond) {
        s += 1;
        ns -= kNanosPerSecond;
    }
    if (s < 0 && ns > 0) {
        s += 1;
        ns -= kNanosPerSecond;
    }
    make_time(out, s, static_cast<int32_t>(ns));
}

}  // namespace

void native_round(Value& result, Value* args, int) {
    const Value& n = args[0];
    if (n.type != TypeCode::Integer && n.type != TypeCode::Decimal && n.type != TypeCode::Money &&
        n.type != TypeCode::Time)
        raise_expect_arg("round", "n", "number!");
    RoundMode mode = round_mode(args);

    // The scale and the result type it asks for.
    double e = 1;
    int64_t integer_step = 1;
    bool decimal_result = false;
    if (refinement_given(args, "to")) {
        const Value& scale = refinement_arg(args, "to");
        switch (scale.type) {
            case TypeCode::Integer:
                integer_step = scale.p.i;
                e = static_cast<double>(scale.p.i);
                break;
            case TypeCode::Decimal:
                e = scale.p.d;
                decimal_result = true;
                break;
            case TypeCode::Money:
                e = scale.p.i / 10000.0;
                decimal_result = true;
                break;
            case TypeCode::Time:
                e = time_seconds(scale);
                decimal_result = true;
                break;
            default:
                break;
        }
        if (e == 0) e = 1;
        if (integer_step == 0) integer_step = 1;
    }

    if (n.type == TypeCode::Integer && !decimal_result) {
        make_integer(result, round_integer(n.p.i, integer_step, mode));
        return;
    }

    double x;
    switch (n.type) {
        case TypeCode::Money:
            x = n.p.i / 10000.0;
            break;
        case TypeCode::Time:
            x = time_seconds(n);
            break;
        case TypeCode::Decimal:
            x = n.p.d;
            break;
        default:
            x = static_cast<double>(n.p.i);
            break;
    }
    double o = round_quotient(x / e, mode) * e;

    if (n.type == TypeCode::Money)
        make_money(result, nearest_int(o * 10000));
    else if (n.type == TypeCode::Time)
        make_time_from_seconds(result, o);
    else if (decimal_result)
        make_decimal(result, o);
    else
        make_integer(result, nearest_int(o));
}

// ---- random ---------------------------------------------------------------------------

namespace {

// One process-wide generator of 15-bit numbers. It starts from the same seed in every run,
// so a script that does not seed it draws the same numbers each time.
uint32_t g_random_state = 1;

int next_random() {
    g_random_state = g_random_state * 1103515245u + 12345u;
    return static_cast<int>((g_random_state >> 16) & 0x7FFF);
}

void seed_random(uint32_t seed) {
    g_random_state = seed;
}

// The seed the table's seeding routine takes: the low 32 bits of the value's first payload
// word (an integer's low bits, a date's day number, a time's whole seconds).
uint32_t payload_seed(const Value& v) {
    if (has_series(v) || is_any_word(v)) return 0;
    return static_cast<uint32_t>(v.p.i);
}

// The seed random/seed takes: dates count their whole instant, so reseeding with the
// current date and time gives a new sequence every second; texts are hashed.
uint32_t value_seed(const Value& v) {
    if (v.type == TypeCode::Date) {
        uint64_t instant = static_cast<uint64_t>(v.p.date.day) * 86400u +
                           static_cast<uint64_t>(v.p.date.seconds) -
                           static_cast<uint64_t>(int64_t{v.extra} * 60);
        return static_cast<uint32_t>(instant ^ (instant >> 32)) ^ v.slot;
    }
    if (v.type == TypeCode::Time)
        return static_cast<uint32_t>(v.p.time.seconds) ^ static_cast<uint32_t>(v.p.time.nanos);
    if (is_text(v) || v.type == TypeCode::Binary)
        return table_hash({bytes_at_index(v), static_cast<size_t>(length_from_index(v))});
    return payload_seed(v);
}

int64_t draw_up_to(int64_t n) {
    return n <= 0 ? 0 : next_random() % n + 1;
}

}  // namespace

void native_random(Value& result, Value* args, int) {
    const Value& value = args[0];
    if (refinement_given(args, "seed")) {
        seed_random(value_seed(value));
        return;  // none
    }
    switch (value.type) {
        case TypeCode::Integer:
            make_integer(result, draw_up_to(value.p.i));
            return;
        case TypeCode::Pair: {
            int64_t y = draw_up_to(value.p.xy[1]);  // y draws first
            int64_t x = draw_up_to(value.p.xy[0]);
            make_pair(result, x, y);
            return;
        }
        case TypeCode::Tuple: {
            result = value;
            int count =
                tuple_length(value) < kMaxTupleLength ? tuple_length(value) : kMaxTupleLength;
            for (int i = 0; i < count; ++i) {
                uint8_t b = value.p.bytes[i];
                result.p.bytes[i] = b == 0 ? 0 : static_cast<uint8_t>(next_random() % b);
            }
            return;
        }
        default:
            result = value;
            return;
    }
}

void native_random_seed(Value& result, Value* args, int) {
    seed_random(payload_seed(args[0]));
    make_none(result);
}
