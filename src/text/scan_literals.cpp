// Literal forms of the scanner that start with a digit, a sign, a '.' or a '$': integers,
// decimals, tuples, pairs, times, dates and money. Each reader stops where its literal
// stops; whatever follows starts the next token.
#include "text/scan_literals.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/calendar.h"

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr uint64_t kPositiveCap = static_cast<uint64_t>(kInt64Max);
constexpr uint64_t kNegativeCap = kPositiveCap + 1;

// Decimal digits at `p` as a magnitude that stops growing at `cap`; every digit is consumed.
const char* read_digits(const char* p, const char* end, uint64_t cap, uint64_t* value) {
    uint64_t v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        unsigned d = static_cast<unsigned>(*p - '0');
        v = v > (cap - d) / 10 ? cap : v * 10 + d;
        ++p;
    }
    *value = v;
    return p;
}

int64_t signed_from(uint64_t magnitude, bool negative) {
    if (!negative) return static_cast<int64_t>(magnitude > kPositiveCap ? kPositiveCap : magnitude);
    if (magnitude >= kNegativeCap) return kInt64Min;
    return -static_cast<int64_t>(magnitude);
}

int64_t add_saturated(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kInt64Max : kInt64Min;
    return r;
}

int64_t mul_saturated(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? kInt64Min : kInt64Max;
    return r;
}

int64_t clamp_to(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Calendar fields are 32-bit quantities; larger ones are held at the 32-bit limits so
// the day arithmetic cannot overflow.
int64_t clamp32(int64_t v) {
    return clamp_to(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

// The extent of a decimal number at `p`: an optional sign, digits, an optional '.' with
// digits, and an optional exponent ('e' or 'E', an optional sign, digits) taken only when
// a digit follows. `*digits` receives the count of mantissa digits (0: no number here).
const char* decimal_extent(const char* p, const char* end, int* digits) {
    int n = 0;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    while (digit_at(p, end)) ++p, ++n;
    if (peek(p, end) == '.') {
        ++p;
        while (digit_at(p, end)) ++p, ++n;
    }
    *digits = n;
    if (n == 0) return p;
    int c = peek(p, end);
    if (c == 'e' || c == 'E') {
        const char* q = p + 1;
        if (q < end && (*q == '+' || *q == '-')) ++q;
        if (digit_at(q, end)) {
            while (digit_at(q, end)) ++q;
            p = q;
        }
    }
    return p;
}

double text_to_double(const char* a, const char* b) {
    if (a < b && *a == '+') ++a;
    double d = 0;
    auto result = std::from_chars(a, b, d);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: the C library gives infinity or zero as appropriate.
        std::string copy(a, b);
        d = std::strtod(copy.c_str(), nullptr);
    }
    return d;
}

// A decimal number at `p` (the caller knows one is there).
const char* scan_decimal(Value& out, const char* p, const char* end) {
    int digits;
    const char* stop = decimal_extent(p, end, &digits);
    make_decimal(out, text_to_double(p, stop));
    return stop;
}

// The parts of a clock reading "H[:M[:S]][.fraction]", each a magnitude.
struct Clock {
    uint64_t hours = 0;
    uint64_t minutes = 0;
    uint64_t seconds = 0;
    int32_t nanos = 0;
};

// Reads the rest of a clock after its hours (`p` just past the hour digits).
const char* read_clock_rest(const char* p, const char* end, Clock* clock) {
    if (peek(p, end) == ':') {
        p = read_digits(p + 1, end, kPositiveCap, &clock->minutes);
        if (peek(p, end) == ':') p = read_digits(p + 1, end, kPositiveCap, &clock->seconds);
    }
    if (peek(p, end) == '.') {
        // Nanoseconds are the first nine fraction digits, so the value is truncated exactly.
        ++p;
        int32_t nanos = 0;
        int n = 0;
        for (; digit_at(p, end); ++p) {
            if (n < 9) nanos = nanos * 10 + (*p - '0'), ++n;
        }
        for (; n < 9; ++n) nanos *= 10;
        clock->nanos = nanos;
    }
    return p;
}

// The clock as a count of seconds, held to 0..2^63-1 so the caller may negate it.
int64_t clock_seconds(const Clock& c) {
    auto part = [](uint64_t v) {
        return static_cast<int64_t>(v > kPositiveCap ? kPositiveCap : v);
    };
    return add_saturated(
        add_saturated(mul_saturated(part(c.hours), 3600), mul_saturated(part(c.minutes), 60)),
        part(c.seconds));
}

// A time: `p` is at the ':' after the hour digits. The sign belongs to the whole value, so
// -1:30 is minus one and a half hours.
const char* scan_time(Value& out, const char* p, const char* end, bool negative, uint64_t hours) {
    Clock clock;
    clock.hours = hours;
    p = read_clock_rest(p, end, &clock);
    int a = peek(p, end) | 0x20, m = peek(p + 1, end) | 0x20;
    if ((a == 'a' || a == 'p') && m == 'm') {
        if (a == 'a' && clock.hours == 12) clock.hours = 0;
        if (a == 'p' && clock.hours < 12) clock.hours += 12;
        p += 2;
    }
    int64_t seconds = clock_seconds(clock);
    int32_t nanos = clock.nanos;
    if (negative) seconds = -seconds, nanos = -nanos;
    make_time(out, seconds, nanos);
    return p;
}

// What may follow the day of a date: a time after '/' or 'T', then a zone, or a 'Z'.
const char* scan_date_rest(Value& out, const char* p, const char* end, int64_t year, int64_t month,
                           int64_t day) {
    bool with_time = false;
    int64_t seconds = 0;
    int32_t nanos = 0;
    int c = peek(p, end);
    if ((c == '/' || c == 'T') && digit_at(p + 1, end)) {
        Clock clock;
        p = read_digits(p + 1, end, kPositiveCap, &clock.hours);
        p = read_clock_rest(p, end, &clock);
        seconds = clock_seconds(clock);
        nanos = clock.nanos;
        with_time = true;
    }
    int zone = 0;
    c = peek(p, end);
    if ((c == '+' || c == '-') && digit_at(p + 1, end)) {
        uint64_t hours = 0, minutes = 0;
        p = read_digits(p + 1, end, kPositiveCap, &hours);
        if (peek(p, end) == ':') p = read_digits(p + 1, end, kPositiveCap, &minutes);
        int64_t total = add_saturated(mul_saturated(static_cast<int64_t>(hours), 60),
                                      static_cast<int64_t>(minutes));
        if (c == '-') total = -total;
        // The cell keeps the zone in 16 bits; a larger offset is held at the limit.
        zone = static_cast<int>(clamp_to(total, std::numeric_limits<int16_t>::min(),
                                         std::numeric_limits<int16_t>::max()));
    } else if (c == 'Z' || c == 'z') {
        ++p;
    }
    int64_t day_number = days_from_civil(clamp32(year), clamp32(month), clamp32(day));
    make_date(out, day_number, seconds, nanos, zone, with_time);
    return p;
}

constexpr const char* kMonthNames[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};

// The month (1..12) named by the three letters at `p`, or 0.
int month_named_at(const char* p, const char* end) {
    char name[3];
    for (int i = 0; i < 3; ++i) {
        int c = peek(p + i, end);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return 0;
        name[i] = static_cast<char>(c | 0x20);
    }
    for (int m = 0; m < 12; ++m)
        if (name[0] == kMonthNames[m][0] && name[1] == kMonthNames[m][1] &&
            name[2] == kMonthNames[m][2])
            return m + 1;
    return 0;
}

// A tuple read from the token start: integers separated by '.', at most ten, each held
// to 0..255. A '.' not followed by a digit adds a 0 and ends the tuple.
const char* scan_tuple(Value& out, const char* p, const char* end) {
    uint8_t bytes[kMaxTupleLength] = {};
    int count = 0;
    int64_t first;
    p = read_signed_integer(p, end, &first);
    bytes[count++] = static_cast<uint8_t>(clamp_to(first, 0, 255));
    while (peek(p, end) == '.') {
        ++p;
        if (count == kMaxTupleLength) break;  // the '.' after the tenth is dropped
        if (!digit_at(p, end)) {
            bytes[count++] = 0;
            break;
        }
        uint64_t v;
        p = read_digits(p, end, kPositiveCap, &v);
        bytes[count++] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
    make_tuple_n(out, bytes, count);
    return p;
}

// A pair: `p` is at the 'x'; x is the integer already read.
const char* scan_pair(Value& out, const char* p, const char* end, int64_t x) {
    int digits;
    const char* start = p + 1;
    const char* stop = decimal_extent(start, end, &digits);
    double y = std::round(text_to_double(start, stop));  // halves away from zero
    int64_t yi;
    if (y >= 9223372036854775807.0)
        yi = kInt64Max;
    else if (y <= -9223372036854775808.0)
        yi = kInt64Min;
    else
        yi = static_cast<int64_t>(y);
    make_pair(out, x, yi);
    return stop;
}

// 'x' or 'X' at `p` followed by a digit, or by '.' and a digit, optionally after one sign.
bool pair_follows(const char* p, const char* end) {
    const char* q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    if (digit_at(q, end)) return true;
    return peek(q, end) == '.' && digit_at(q + 1, end);
}

bool exponent_follows(const char* p, const char* end) {
    const char* q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    return digit_at(q, end);
}

}  // namespace

const char* read_signed_integer(const char* p, const char* end, int64_t* value) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    uint64_t magnitude;
    p = read_digits(p, end, negative ? kNegativeCap : kPositiveCap, &magnitude);
    *value = signed_from(magnitude, negative);
    return p;
}

const char* read_decimal(const char* p, const char* end, double* value) {
    int digits;
    const char* stop = decimal_extent(p, end, &digits);
    if (digits == 0) return p;
    *value = text_to_double(p, stop);
    return stop;
}

const char* scan_number(Value& out, const char* start, const char* end) {
    const char* p = start;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* digits = p;
    uint64_t magnitude;
    p = read_digits(p, end, negative ? kNegativeCap : kPositiveCap, &magnitude);
    // Without digits before it, a '.' makes the token a decimal (.5, -.5).
    if (p == digits) return scan_decimal(out, start, end);
    int64_t integer = signed_from(magnitude, negative);

    switch (peek(p, end)) {
        case ':':
            return scan_time(out, p, end, negative, magnitude);
        case '-':
        case '/':
            if (letter_at(p + 1, end)) {
                // Day first with a month name: D-Mon-Y, D/Mon/Y.
                int month = month_named_at(p + 1, end);
                if (month == 0) break;
                const char* q = p + 4;
                int64_t year = 0;
                int c = peek(q, end);
                if (c != '-' && c != '/') {
                    // No year: the date ends right after the month's three letters.
                    make_date(out, days_from_civil(0, month, clamp32(integer)), 0, 0, 0, false);
                    return q;
                }
                q = read_signed_integer(q + 1, end, &year);
                return scan_date_rest(out, q, end, year, month, integer);
            }
            if (digit_at(p + 1, end)) {
                // Year first: Y-M-D or Y/M-D; the separator before the day must be '-'.
                uint64_t month, day;
                const char* q = read_digits(p + 1, end, kPositiveCap, &month);
                if (peek(q, end) != '-' || !digit_at(q + 1, end)) break;
                q = read_digits(q + 1, end, kPositiveCap, &day);
                return scan_date_rest(out, q, end, integer, static_cast<int64_t>(month),
                                      static_cast<int64_t>(day));
            }
            break;
        case '.': {
            const char* q = p + 1;
            while (digit_at(q, end)) ++q;
            if (peek(q, end) == '.') return scan_tuple(out, start, end);
            return scan_decimal(out, start, end);
        }
        case 'e':
        case 'E':
            if (exponent_follows(p, end)) return scan_decimal(out, start, end);
            break;
        case 'x':
        case 'X':
            if (pair_follows(p, end)) return scan_pair(out, p, end, integer);
            break;
        default:
            break;
    }
    make_integer(out, integer);
    return p;
}

const char* scan_money(Value& out, const char* p, const char* end) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* int_start = p;
    while (digit_at(p, end)) ++p;
    const char* int_stop = p;
    const char* frac_start = p;
    const char* frac_stop = p;
    if (peek(p, end) == '.') {
        frac_start = ++p;
        while (digit_at(p, end)) ++p;
        frac_stop = p;
    }
    int64_t int_digits = int_stop - int_start;
    int64_t frac_digits = frac_stop - frac_start;
    if (int_digits + frac_digits == 0) return nullptr;
    int64_t exponent = 0;
    int c = peek(p, end);
    if ((c == 'e' || c == 'E') && exponent_follows(p, end)) {
        ++p;
        p = read_signed_integer(p, end, &exponent);
        exponent = clamp_to(exponent, -1000000000, 1000000000);
    }

    // The amount in 1/10000 units, from the digits themselves so no binary rounding
    // creeps in: the first `whole` digits form the integer part of the scaled value and
    // the digit after them decides the rounding (half away from zero).
    int64_t total = int_digits + frac_digits;
    int64_t whole = int_digits + exponent + 4;
    auto digit = [&](int64_t i) -> int {
        return i < int_digits ? int_start[i] - '0' : frac_start[i - int_digits] - '0';
    };
    int64_t units = 0;
    bool saturated = false;
    for (int64_t i = 0; i < whole && !saturated; ++i) {
        int d = i < total ? digit(i) : 0;
        if (i >= total && units == 0) break;  // zeros times ten stay zero
        if (units > (kInt64Max - d) / 10)
            saturated = true;
        else
            units = units * 10 + d;
    }
    if (saturated) {
        units = kInt64Max;
    } else if (whole >= 0 && whole < total && digit(whole) >= 5) {
        units = units == kInt64Max ? units : units + 1;
    }
    if (negative) units = saturated ? kInt64Min : -units;
    make_money(out, units);
    return p;
}
