// Small builders and runners shared by the arithmetic and comparison unit tests.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar.h"
#include "core/errors.h"
#include "core/native_table.h"
#include "core/value.h"
#include "scalar/arithmetic.h"

namespace scalar_test {

inline Value none() {
    Value v;
    make_none(v);
    return v;
}
inline Value logic(bool b) {
    Value v;
    make_logic(v, b);
    return v;
}
inline Value integer(int64_t n) {
    Value v;
    make_integer(v, n);
    return v;
}
inline Value decimal(double d) {
    Value v;
    make_decimal(v, d);
    return v;
}
inline Value character(int c) {
    Value v;
    make_char(v, static_cast<uint8_t>(c));
    return v;
}
inline Value money(int64_t units) {
    Value v;
    make_money(v, units);
    return v;
}
inline Value pair(int64_t x, int64_t y) {
    Value v;
    make_pair(v, x, y);
    return v;
}
// Each part is narrowed to its low byte, so 256 would be stored as 0. Slots past the last part
// stay zero, and the number of parts becomes the tuple length.
inline Value tuple(std::initializer_list<int> parts) {
    uint8_t bytes[kMaxTupleLength] = {};
    int n = 0;
    for (int p : parts) bytes[n++] = static_cast<uint8_t>(p);
    Value v;
    make_tuple_n(v, bytes, n);
    return v;
}
// Reads only the first tuple_length bytes, so any padding after the length never shows up in the
// result.
inline std::vector<int> bytes_of(const Value& t) {
    std::vector<int> out;
    for (int i = 0; i < tuple_length(t); ++i) out.push_back(t.p.bytes[i]);
    return out;
}
inline Value time_of(int64_t seconds, int32_t nanos) {
    Value v;
    make_time(v, seconds, nanos);
    return v;
}
// A date without a time of day.
inline Value date_of(int y, int m, int d) {
    Value v;
    // The final false marks the date as having no time of day, which leaves seconds, nanoseconds
    // and zone at zero. days_from_civil turns the civil date into a day number.
    make_date(v, days_from_civil(y, m, d), 0, 0, 0, false);
    return v;
}
// A date with a time of day (seconds since midnight) and a zone in minutes.
inline Value date_of(int y, int m, int d, int64_t seconds, int zone, int32_t nanos = 0) {
    Value v;
    // The final true sets the has-time mark. Seconds count from midnight and the zone is kept in
    // minutes as given, so +2:00 is passed as 120.
    make_date(v, days_from_civil(y, m, d), seconds, nanos, zone, true);
    return v;
}
inline Value text(std::string_view s, TypeCode type = TypeCode::String) {
    Value v;
    make_text(v, type, s);
    return v;
}
inline Value word(std::string_view s, TypeCode type = TypeCode::Word) {
    Value v;
    make_word(v, type, s);
    return v;
}

// The dispatcher writes into r. Any ScriptError it raises passes straight through to the caller.
inline Value arith(const Value& a, ArithOp op, const Value& b) {
    Value r;
    arith_dispatch(r, a, b, op);
    return r;
}

// The error id the dispatcher raised, or "" when it gave a result.
inline std::string error_of(const Value& a, ArithOp op, const Value& b) {
    // g_trap_depth is raised only for the length of the call. The error id is read from g_error
    // after the catch, so an empty id means a result was produced.
    g_trap_depth++;
    std::string id;
    try {
        arith(a, op, b);
    } catch (const ScriptError&) {
        id = g_error.id;
    }
    g_trap_depth--;
    return id;
}

// The result starts as none, so a handler that writes nothing yields none. The count passed always
// matches the local argument array.
inline Value call1(NativeHandler h, const Value& a) {
    Value args[1] = {a};
    Value r;
    make_none(r);
    h(r, args, 1);
    return r;
}
// Same as call1 but with two arguments. Their order in the array is the order the handler receives
// them.
inline Value call2(NativeHandler h, const Value& a, const Value& b) {
    Value args[2] = {a, b};
    Value r;
    make_none(r);
    h(r, args, 2);
    return r;
}

}  // namespace scalar_test
