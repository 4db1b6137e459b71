// Two-operand arithmetic over the scalar datatypes, for the arithmetic natives, the infix
// operators and any native that needs to add or compare numbers without a native call
// (the `for` loop steps its counter through arith_add).
#pragma once

#include <cstdint>

#include "core/value.h"

enum class ArithOp : uint8_t { Add, Subtract, Multiply, Divide, Remainder, Power };

// The native's word for an operation, as error messages name it ("add", "remainder").
const char* arith_op_name(ArithOp op);

// The dispatcher: `out` = a op b. Raises divide-by-zero for the zero divisors that are
// errors and cannot-use for combinations that have no meaning. `out` may alias a or b.
void arith_dispatch(Value& out, const Value& a, const Value& b, ArithOp op);

// Integer with integer is by far the common case (loop counters, indexes), so it is
// settled here without entering the dispatcher.
inline void arith_add(Value& out, const Value& a, const Value& b) {
    if (a.type == TypeCode::Integer && b.type == TypeCode::Integer) {
        make_integer(
            out, static_cast<int64_t>(static_cast<uint64_t>(a.p.i) + static_cast<uint64_t>(b.p.i)));
        return;
    }
    arith_dispatch(out, a, b, ArithOp::Add);
}
inline void arith_subtract(Value& out, const Value& a, const Value& b) {
    if (a.type == TypeCode::Integer && b.type == TypeCode::Integer) {
        make_integer(
            out, static_cast<int64_t>(static_cast<uint64_t>(a.p.i) - static_cast<uint64_t>(b.p.i)));
        return;
    }
    arith_dispatch(out, a, b, ArithOp::Subtract);
}
inline void arith_multiply(Value& out, const Value& a, const Value& b) {
    arith_dispatch(out, a, b, ArithOp::Multiply);
}
inline void arith_divide(Value& out, const Value& a, const Value& b) {
    arith_dispatch(out, a, b, ArithOp::Divide);
}
inline void arith_remainder(Value& out, const Value& a, const Value& b) {
    arith_dispatch(out, a, b, ArithOp::Remainder);
}
inline void arith_power(Value& out, const Value& a, const Value& b) {
    arith_dispatch(out, a, b, ArithOp::Power);
}

// Integer negation wraps; decimal, pair, time and money change sign; anything else is
// copied unchanged.
void arith_negate(Value& out, const Value& v);

// ---- conversions shared with rounding and the converters ----------------------------

constexpr int64_t kMinInt64 = INT64_MIN;

// Truncation toward zero; values outside the 64-bit range and not-a-number give the
// most negative integer.
int64_t saturate_to_int64(double x);
// Nearest integer, halves away from zero (2.5 gives 3, -2.5 gives -3); saturates as above.
int64_t nearest_int64(double x);
