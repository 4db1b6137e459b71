// The arithmetic dispatcher at its corners: wrap-around, saturation, rounding of money,
// tuple clamping, date and time math, and which datatype cannot-use names.
#include "scalar/arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "core/errors.h"
#include "scalar/scalar_natives.h"
#include "scalar_test_support.h"

namespace {

using namespace scalar_test;

// Boundary values: the cases below expect integer arithmetic on them to wrap to the opposite end,
// and decimal conversions to land on kMin.
constexpr int64_t kMax = INT64_MAX;
constexpr int64_t kMin = INT64_MIN;

// ---- integers and decimals ------------------------------------------------------------

TEST(Arithmetic, IntegersWrapAndDivideExactlyOrToDecimal) {
    struct Case {
        int64_t a;
        ArithOp op;
        int64_t b;
        int64_t expected;
    };
    // Overflow wraps in two's complement: kMax + 1 gives kMin, and kMax * 2 is 2^64 - 2, which
    // wraps to -2. A remainder takes the sign of the dividend: -7 rem 2 is -1, and 7 rem -2 is 1.
    const Case cases[] = {
        {kMax, ArithOp::Add, 1, kMin},
        {kMin, ArithOp::Subtract, 1, kMax},
        {kMax, ArithOp::Multiply, 2, -2},
        {6, ArithOp::Divide, 2, 3},
        {-7, ArithOp::Remainder, 2, -1},
        {7, ArithOp::Remainder, -2, 1},
        // The one quotient that does not fit wraps instead of trapping.
        {kMin, ArithOp::Divide, -1, kMin},
        {kMin, ArithOp::Remainder, -1, 0},
    };
    // The type is asserted first, so a row that falls back to a decimal stops before its value is
    // compared; the message names both operands and the operator.
    for (const Case& c : cases) {
        Value r = arith(integer(c.a), c.op, integer(c.b));
        ASSERT_EQ(r.type, TypeCode::Integer) << c.a << " " << arith_op_name(c.op) << " " << c.b;
        EXPECT_EQ(r.p.i, c.expected) << c.a << " " << arith_op_name(c.op) << " " << c.b;
    }

    // Integer division stays an integer only when it is exact: 7 / 2 leaves a remainder and comes
    // back as the decimal 3.5.
    Value inexact = arith(integer(7), ArithOp::Divide, integer(2));
    ASSERT_EQ(inexact.type, TypeCode::Decimal);
    EXPECT_EQ(inexact.p.d, 3.5);

    // Power does not keep the integer type even when the result is whole: 2 to the 10th comes back
    // as the decimal 1024.0.
    Value power = arith(integer(2), ArithOp::Power, integer(10));
    ASSERT_EQ(power.type, TypeCode::Decimal);
    EXPECT_EQ(power.p.d, 1024.0);
}

TEST(Arithmetic, ZeroDivisors) {
    // Every operand mix under division checks for zero. The decimal -0.0 counts as zero, and a
    // pair divisor fails when either of its components is zero, as (1, 0) shows.
    EXPECT_EQ(error_of(integer(5), ArithOp::Divide, integer(0)), "divide-by-zero");
    EXPECT_EQ(error_of(integer(5), ArithOp::Remainder, integer(0)), "divide-by-zero");
    EXPECT_EQ(error_of(integer(5), ArithOp::Divide, decimal(0.0)), "divide-by-zero");
    EXPECT_EQ(error_of(decimal(5), ArithOp::Divide, decimal(-0.0)), "divide-by-zero");
    EXPECT_EQ(error_of(pair(10, 20), ArithOp::Divide, pair(1, 0)), "divide-by-zero");
    EXPECT_EQ(error_of(pair(10, 20), ArithOp::Divide, integer(0)), "divide-by-zero");
    EXPECT_EQ(error_of(time_of(60, 0), ArithOp::Divide, time_of(0, 0)), "divide-by-zero");
    EXPECT_EQ(error_of(time_of(60, 0), ArithOp::Divide, decimal(0.0)), "divide-by-zero");
    EXPECT_EQ(error_of(money(10000), ArithOp::Divide, money(0)), "divide-by-zero");
    EXPECT_EQ(error_of(money(10000), ArithOp::Divide, integer(0)), "divide-by-zero");

    // A decimal remainder by zero is quietly not-a-number, and tuples divide to 0.
    Value nan = arith(integer(5), ArithOp::Remainder, decimal(0.0));
    // No error is raised here, so only the type and NaN-ness can be checked; NaN never equals
    // itself.
    ASSERT_EQ(nan.type, TypeCode::Decimal);
    EXPECT_TRUE(std::isnan(nan.p.d));
    // Remainder works slot by slot, so 20 rem 3 gives 2 while the two slots with a zero divisor
    // give 0.
    EXPECT_EQ(bytes_of(arith(tuple({10, 20, 30}), ArithOp::Divide, integer(0))),
              (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(bytes_of(arith(tuple({10, 20, 30}), ArithOp::Remainder, tuple({0, 3, 0}))),
              (std::vector<int>{0, 2, 0}));
}

TEST(Arithmetic, DecimalRemainderFollowsTheDividend) {
    // The sign follows the dividend, as with fmod: -7.5 rem 2 is -1.5, and 7.5 rem -2 is 1.5.
    EXPECT_EQ(arith(decimal(-7.5), ArithOp::Remainder, integer(2)).p.d, -1.5);
    EXPECT_EQ(arith(decimal(7.5), ArithOp::Remainder, decimal(-2)).p.d, 1.5);
}

TEST(Arithmetic, SaturatingAndNearestConversions) {
    // Truncates toward zero (-2.9 to -2). A value outside the integer range, or NaN, gives kMin;
    // 2^63 is one past kMax, while -2^63 is exactly kMin either way.
    EXPECT_EQ(saturate_to_int64(-2.9), -2);
    EXPECT_EQ(saturate_to_int64(9223372036854775808.0), kMin);
    EXPECT_EQ(saturate_to_int64(-9223372036854775808.0), kMin);
    EXPECT_EQ(saturate_to_int64(1e300), kMin);
    EXPECT_EQ(saturate_to_int64(NAN), kMin);
    // Halves round away from zero: 2.5 to 3 and -2.5 to -3, but 2.4999 goes down to 2.
    EXPECT_EQ(nearest_int64(2.5), 3);
    EXPECT_EQ(nearest_int64(-2.5), -3);
    EXPECT_EQ(nearest_int64(2.4999), 2);

    // Pairs scaled past the integer range saturate to the most negative integer.
    Value big = arith(pair(2, -3), ArithOp::Multiply, decimal(1e300));
    // 2 * 1e300 and -3 * 1e300 both land on kMin; the saturated result keeps no sign.
    EXPECT_EQ(big.p.xy[0], kMin);
    EXPECT_EQ(big.p.xy[1], kMin);
}

// ---- tuples ---------------------------------------------------------------------------------

TEST(Arithmetic, TupleArithmetic) {
    // Worked division rows: a decimal divisor is applied per slot and floored, so 10 / 4.0 = 2.5
    // gives 2 and 30 / 4.0 = 7.5 gives 7. An added 1.9 counts as 1. Remainder keeps the dividend's
    // sign: 10 rem -7 is 3 and 30 rem -7 is 2.
    struct Case {
        Value a;
        ArithOp op;
        Value b;
        std::vector<int> expected;
    };
    // Tuple with tuple: 200 + 100 = 300 wraps to 44 and 1 - 2 wraps to 255, yet 20 * 20 = 400
    // gives 255. Against a number the sum clamps (200 + 100 gives 255), and -1 times a tuple gives
    // 0. With the number on the left, only results above 255 clamp: -1 * 2 = -2 keeps its low byte
    // 254, 300 * 2 gives 255, and 0.5 * 3 = 1.5 rounds to 2.
    const Case cases[] = {
        // Tuple with tuple wraps within a byte; tuple with number clamps.
        {tuple({200, 100, 50}), ArithOp::Add, tuple({100, 100, 100}), {44, 200, 150}},
        {tuple({200, 100, 50}), ArithOp::Add, integer(100), {255, 200, 150}},
        {tuple({1, 2, 3}), ArithOp::Subtract, tuple({2, 2, 2}), {255, 0, 1}},
        {tuple({20, 2, 3}), ArithOp::Multiply, tuple({20, 2, 0}), {255, 4, 0}},
        {tuple({1, 2, 3}), ArithOp::Multiply, integer(-1), {0, 0, 0}},
        {tuple({7, 8, 9}), ArithOp::Power, tuple({1, 1, 1}), {0, 0, 0}},
        {tuple({7, 8, 9}), ArithOp::Power, integer(2), {7, 8, 9}},
        // The fourth slot of a three-element tuple holds 255 and takes part.
        {tuple({1, 2, 3}), ArithOp::Add, tuple({0, 0, 0, 0}), {1, 2, 3, 255}},
        // Division floors and clamps; a decimal is truncated for the other operations.
        {tuple({10, 20, 30}), ArithOp::Divide, decimal(4.0), {2, 5, 7}},
        {tuple({10, 20, 30}), ArithOp::Divide, integer(-1), {0, 0, 0}},
        {tuple({10, 20, 30}), ArithOp::Add, decimal(1.9), {11, 21, 31}},
        {tuple({10, 20, 30}), ArithOp::Remainder, integer(-7), {3, 6, 2}},
        // A huge addend saturates the elements instead of wrapping them to 0.
        {tuple({1, 2, 3}), ArithOp::Add, integer(kMax), {255, 255, 255}},
        {tuple({1, 2, 3}), ArithOp::Multiply, integer(int64_t{1} << 62), {255, 255, 255}},
        // Number times tuple: only the top is clamped; the low byte of the product stays.
        {integer(-1), ArithOp::Multiply, tuple({1, 2, 3}), {255, 254, 253}},
        {decimal(0.5), ArithOp::Multiply, tuple({1, 3, 200}), {1, 2, 100}},
        {integer(300), ArithOp::Multiply, tuple({1, 0, 2}), {255, 0, 255}},
    };
    for (const Case& c : cases) {
        Value r = arith(c.a, c.op, c.b);
        // The type is asserted before bytes_of reads the slots, so a result that is not a tuple
        // stops the row rather than being read as bytes.
        ASSERT_EQ(r.type, TypeCode::Tuple) << arith_op_name(c.op);
        EXPECT_EQ(bytes_of(r), c.expected) << arith_op_name(c.op);
    }

    // Long tuples work over the longer count, the short one's 255 in slot four included;
    // a short result keeps 255 there.
    Value longer = arith(tuple({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), ArithOp::Add, tuple({1, 2}));
    // Slots three and four of the two-element tuple read as 0 and 255. The third slot is therefore
    // 1 + 0 = 1, and the fourth is 1 + 255 = 256, which wraps to 0.
    EXPECT_EQ(bytes_of(longer), (std::vector<int>{2, 3, 1, 0, 1, 1, 1, 1, 1, 1}));
    Value short_one = arith(tuple({1, 2}), ArithOp::Add, integer(1));
    // The result keeps the shorter length of 2, and its unused fourth byte still holds 255.
    EXPECT_EQ(tuple_length(short_one), 2);
    EXPECT_EQ(short_one.p.bytes[3], 255);
}

// ---- pairs and chars ---------------------------------------------------------------------

TEST(Arithmetic, PairArithmetic) {
    struct Case {
        Value a;
        ArithOp op;
        Value b;
        int64_t x, y;
    };
    // A decimal addend is rounded half away from zero before use: 1.5 becomes 2 (10 to 12), and
    // -2.5 becomes -3 (10 to 7). Division and decimal scaling truncate toward zero: -7 / 2 is -3,
    // 9 / -2 is -4, and 0.5 * 3 is 1. An x of kMax + 1 wraps to kMin.
    const Case cases[] = {
        {pair(10, 20), ArithOp::Add, decimal(1.5), 12, 22},
        {pair(10, 20), ArithOp::Subtract, integer(1), 9, 19},
        {pair(7, 9), ArithOp::Divide, integer(2), 3, 4},
        {pair(-7, 9), ArithOp::Divide, pair(2, -2), -3, -4},
        {pair(3, 4), ArithOp::Multiply, pair(5, 6), 15, 24},
        {pair(kMax, 0), ArithOp::Add, pair(1, 0), kMin, 0},
        {decimal(0.5), ArithOp::Multiply, pair(3, -3), 1, -1},
        {decimal(-2.5), ArithOp::Add, pair(0, 10), -3, 7},
    };
    for (const Case& c : cases) {
        Value r = arith(c.a, c.op, c.b);
        ASSERT_EQ(r.type, TypeCode::Pair) << arith_op_name(c.op);
        EXPECT_EQ(r.p.xy[0], c.x) << arith_op_name(c.op);
        EXPECT_EQ(r.p.xy[1], c.y) << arith_op_name(c.op);
    }
}

TEST(Arithmetic, CharsWrapWithinAByte) {
    Value b = arith(character('a'), ArithOp::Add, integer(1));
    ASSERT_EQ(b.type, TypeCode::Char);
    EXPECT_EQ(b.p.i, 'b');
    // Char arithmetic is modulo 256: 255 + 1 is 0, 0 - 1 is 255, and 10 - 300 = -290 keeps its low
    // byte, 222.
    EXPECT_EQ(arith(character(255), ArithOp::Add, integer(1)).p.i, 0);
    EXPECT_EQ(arith(character(0), ArithOp::Subtract, integer(1)).p.i, 255);
    EXPECT_EQ(arith(character(10), ArithOp::Add, integer(-300)).p.i, (10 - 300) & 255);
}

// ---- times and dates ---------------------------------------------------------------------

TEST(Arithmetic, TimeArithmetic) {
    // Fractions of a second carry into the seconds.
    Value sum = arith(time_of(0, 600000000), ArithOp::Add, time_of(0, 600000000));
    // 0.6 s + 0.6 s = 1.2 s, stored as 1 second and 200000000 nanoseconds.
    EXPECT_EQ(sum.p.time.seconds, 1);
    EXPECT_EQ(sum.p.time.nanos, 200000000);
    Value diff = arith(time_of(1, 0), ArithOp::Subtract, time_of(2, 500000000));
    // 1 - 2.5 = -1.5 s, stored as -1 and -500000000, both negative, rather than as -2 and
    // +500000000.
    EXPECT_EQ(diff.p.time.seconds, -1);
    EXPECT_EQ(diff.p.time.nanos, -500000000);

    // Time over time is a whole count.
    Value count = arith(time_of(3600, 0), ArithOp::Divide, time_of(0, 500000000));
    ASSERT_EQ(count.type, TypeCode::Integer);
    // 3600 s / 0.5 s = 7200 halves, returned as an integer.
    EXPECT_EQ(count.p.i, 7200);

    // Adding a number moves the whole seconds by it, rounded.
    Value later = arith(time_of(3600, 0), ArithOp::Add, decimal(1.4));
    // 1.4 rounds to 1, giving 3601 seconds; the nanosecond part is untouched.
    EXPECT_EQ(later.p.time.seconds, 3601);
    EXPECT_EQ(later.p.time.nanos, 0);
    Value later2 = arith(decimal(2.5), ArithOp::Add, time_of(10, 250000000));
    // With the number on the left, 2.5 rounds to 3, so 10 + 3 = 13; the 250000000 nanoseconds are
    // kept.
    EXPECT_EQ(later2.p.time.seconds, 13);
    EXPECT_EQ(later2.p.time.nanos, 250000000);
    // Both parts keep the sign of the whole: -0.5 second plus 1 is +0.5 second.
    Value crossed = arith(time_of(0, -500000000), ArithOp::Add, integer(1));
    EXPECT_EQ(crossed.p.time.seconds, 0);
    EXPECT_EQ(crossed.p.time.nanos, 500000000);

    Value scaled = arith(time_of(1, 500000000), ArithOp::Multiply, integer(3));
    // 1.5 s * 3 = 4.5 s, split into 4 seconds and 500000000 nanoseconds.
    EXPECT_EQ(scaled.p.time.seconds, 4);
    EXPECT_EQ(scaled.p.time.nanos, 500000000);
    // Division floors the nanosecond total.
    Value third = arith(time_of(-1, 0), ArithOp::Divide, integer(3));
    // -1 s is -1000000000 ns; divided by 3 that is -333333333.3, which floors to -333333334,
    // leaving 0 whole seconds.
    EXPECT_EQ(third.p.time.seconds, 0);
    EXPECT_EQ(third.p.time.nanos, -333333334);
}

TEST(Arithmetic, DateArithmetic) {
    // Subtracting 1 from a date without a time moves it back a day across the year boundary, and
    // the result still has no time of day.
    Value eve = arith(date_of(2000, 1, 1), ArithOp::Subtract, integer(1));
    ASSERT_EQ(eve.type, TypeCode::Date);
    CivilDate civil = civil_from_days(eve.p.date.day);
    EXPECT_EQ(civil.year, 1999);
    EXPECT_EQ(civil.month, 12);
    EXPECT_EQ(civil.day, 31);
    EXPECT_FALSE(has_time(eve));

    Value days = arith(date_of(2000, 3, 1), ArithOp::Subtract, date_of(2000, 2, 1));
    ASSERT_EQ(days.type, TypeCode::Integer);
    // 2000 is a leap year, so February has 29 days.
    EXPECT_EQ(days.p.i, 29);
    // Time of day and zone do not enter the difference.
    Value same_day =
        arith(date_of(2000, 3, 1, 23 * 3600, 60), ArithOp::Subtract, date_of(2000, 3, 1, 0, -120));
    // 23:00 at zone 60 and 00:00 at zone -120 on the same day still differ by 0 days; only the day
    // numbers are compared.
    EXPECT_EQ(same_day.p.i, 0);

    Value in_two = arith(integer(2), ArithOp::Add, date_of(2000, 12, 30, 3600, 90));
    // The integer can stand on the left: 2000-12-30 plus 2 days is 2001-01-01, and the seconds and
    // the zone held in extra carry over.
    EXPECT_EQ(in_two.p.date.day, days_from_civil(2001, 1, 1));
    EXPECT_EQ(in_two.p.date.seconds, 3600);
    EXPECT_EQ(in_two.extra, 90);
    EXPECT_TRUE(has_time(in_two));

    // Times carry across midnight either way; zone and nanoseconds stay.
    Value next = arith(date_of(2000, 1, 1, 23 * 3600, 60, 7), ArithOp::Add, time_of(7200, 900));
    // 23:00 + 7200 s = 25 h, so the day advances and 3600 s remain; extra and slot keep the date's
    // 60 and 7.
    EXPECT_EQ(next.p.date.day, days_from_civil(2000, 1, 2));
    EXPECT_EQ(next.p.date.seconds, 3600);
    EXPECT_EQ(next.extra, 60);
    EXPECT_EQ(next.slot, 7u);
    Value back = arith(time_of(-3 * 86400 - 1, 0), ArithOp::Add, date_of(2000, 1, 1, 0, 0));
    // Going back 3 days and 1 s from midnight crosses four day boundaries and leaves 86400 - 1 =
    // 86399 s on the earliest day.
    EXPECT_EQ(back.p.date.day, days_from_civil(2000, 1, 1) - 4);
    EXPECT_EQ(back.p.date.seconds, 86399);
    Value exact = arith(date_of(2000, 1, 1, 0, 0), ArithOp::Subtract, time_of(86400, 0));
    // Going back exactly one day lands on midnight of the previous day, not at 86400 s two days
    // back.
    EXPECT_EQ(exact.p.date.day, days_from_civil(1999, 12, 31));
    EXPECT_EQ(exact.p.date.seconds, 0);
}

// ---- money -----------------------------------------------------------------------------

TEST(Arithmetic, MoneyArithmetic) {
    // units is the raw integer a money value holds. The large row below, 900000000000001 whole
    // units, is 9000000000000010000 units, beyond a double's exact range, so its +1 survives only
    // if the count is done in integers.
    struct Case {
        Value a;
        ArithOp op;
        Value b;
        int64_t units;
    };
    // One whole unit is 10000 units (money(10000) + 1 = 20000). Results round half away from zero:
    // 100 / 3 = 33.3 gives 33, 200 / 3 = 66.7 gives 67, and 0.00005 of a unit is 0.5 units, which
    // gives 1. With the number on the left, 2.5 - 0.5 gives 20000 and 1 - 1.5 gives -5000.
    const Case cases[] = {
        {money(10000), ArithOp::Add, integer(1), 20000},
        {money(10000), ArithOp::Multiply, decimal(1.5), 15000},
        {money(100), ArithOp::Divide, integer(3), 33},
        {money(200), ArithOp::Divide, integer(3), 67},
        {money(1), ArithOp::Multiply, decimal(0.5), 1},  // halves away from zero
        {money(-1), ArithOp::Multiply, decimal(0.5), -1},
        {money(0), ArithOp::Add, decimal(0.00005), 1},
        {decimal(2.5), ArithOp::Subtract, money(5000), 20000},
        {integer(1), ArithOp::Subtract, money(15000), -5000},
        {integer(3), ArithOp::Multiply, money(333), 999},
        // Whole units of a large integer are counted exactly.
        {money(1), ArithOp::Add, integer(900000000000001), 9000000000000010001},
        {money(kMax), ArithOp::Add, money(1), kMin},
    };
    for (const Case& c : cases) {
        Value r = arith(c.a, c.op, c.b);
        ASSERT_EQ(r.type, TypeCode::Money) << arith_op_name(c.op);
        EXPECT_EQ(r.p.i, c.units) << arith_op_name(c.op);
    }

    // Money over money is a plain ratio, a decimal: 10000 / 5000 = 2.0.
    Value ratio = arith(money(10000), ArithOp::Divide, money(5000));
    ASSERT_EQ(ratio.type, TypeCode::Decimal);
    EXPECT_EQ(ratio.p.d, 2.0);
}

// ---- cannot-use ----------------------------------------------------------------------------

TEST(Arithmetic, CannotUseNamesTheOperandByRuleOrder) {
    struct Case {
        Value a;
        ArithOp op;
        Value b;
        const char* named;
    };
    // The named operand is not always the left one: time rem integer names integer!, money to a
    // power of an integer names integer!, and integer / money names money!. Two operands of one
    // type name that type.
    const Case cases[] = {
        {tuple({1, 2, 3}), ArithOp::Add, pair(1, 1), "tuple!"},
        {integer(1), ArithOp::Add, tuple({1, 2, 3}), "tuple!"},
        {money(10000), ArithOp::Multiply, money(20000), "money!"},
        {integer(1), ArithOp::Subtract, pair(10, 20), "pair!"},
        {pair(10, 20), ArithOp::Remainder, integer(3), "pair!"},
        {pair(10, 20), ArithOp::Power, pair(1, 1), "pair!"},
        {character('a'), ArithOp::Subtract, character('a'), "char!"},
        {character('a'), ArithOp::Multiply, integer(2), "char!"},
        {time_of(60, 0), ArithOp::Multiply, time_of(60, 0), "time!"},
        {time_of(60, 0), ArithOp::Subtract, date_of(2000, 1, 1, 0, 0), "date!"},
        {time_of(60, 0), ArithOp::Remainder, integer(2), "integer!"},
        {date_of(2000, 1, 1), ArithOp::Add, decimal(1.5), "decimal!"},
        {date_of(2000, 1, 1), ArithOp::Add, date_of(2000, 1, 1), "date!"},
        {decimal(1.5), ArithOp::Add, date_of(2000, 1, 1), "date!"},
        {integer(1), ArithOp::Subtract, date_of(2000, 1, 1), "date!"},
        {money(10000), ArithOp::Power, integer(2), "integer!"},
        {integer(1), ArithOp::Divide, money(10000), "money!"},
        {integer(1), ArithOp::Add, text("a"), "string!"},
        {text("a"), ArithOp::Add, integer(1), "string!"},
        {logic(true), ArithOp::Add, logic(true), "logic!"},
        {none(), ArithOp::Add, integer(1), "none!"},
        // A date without a time of day cannot be moved by a time, in either order.
        {date_of(2000, 1, 1), ArithOp::Add, time_of(7200, 0), "date!"},
        {time_of(7200, 0), ArithOp::Add, date_of(2000, 1, 1), "date!"},
    };
    for (const Case& c : cases) {
        // g_error is read right after error_of, so its arguments come from that same call's error.
        EXPECT_EQ(error_of(c.a, c.op, c.b), "cannot-use");
        EXPECT_EQ(g_error.arg1, arith_op_name(c.op));
        EXPECT_EQ(g_error.arg2, c.named) << arith_op_name(c.op) << " naming " << c.named;
    }
}

// ---- one-operand natives ----------------------------------------------------------------

TEST(Arithmetic, NegateAbsoluteAndSignTests) {
    // Negation wraps, so negating kMin gives kMin again, as the absolute value of kMin also shows
    // below. A string passed to negate comes back as a string.
    EXPECT_EQ(call1(native_negate, integer(kMin)).p.i, kMin);
    Value neg_pair = call1(native_negate, pair(3, -4));
    EXPECT_EQ(neg_pair.p.xy[0], -3);
    EXPECT_EQ(neg_pair.p.xy[1], 4);
    Value neg_time = call1(native_negate, time_of(1, 500));
    EXPECT_EQ(neg_time.p.time.seconds, -1);
    EXPECT_EQ(neg_time.p.time.nanos, -500);
    EXPECT_EQ(call1(native_negate, money(250)).p.i, -250);
    Value word_back = call1(native_negate, text("abc"));
    EXPECT_EQ(word_back.type, TypeCode::String);

    EXPECT_EQ(call1(native_absolute, integer(-5)).p.i, 5);
    EXPECT_EQ(call1(native_absolute, integer(kMin)).p.i, kMin);
    EXPECT_EQ(call1(native_absolute, decimal(-2.5)).p.d, 2.5);
    Value same_pair = call1(native_absolute, pair(-5, -5));  // only numbers have a magnitude
    EXPECT_EQ(same_pair.p.xy[0], -5);

    // zero? is true for the decimal -0.0 but false for money 0. NaN is neither negative nor
    // positive, and positive? is false for a time.
    EXPECT_TRUE(call1(native_zero_q, decimal(-0.0)).p.i);
    EXPECT_FALSE(call1(native_zero_q, money(0)).p.i);
    EXPECT_TRUE(call1(native_negative_q, integer(-1)).p.i);
    EXPECT_FALSE(call1(native_negative_q, decimal(NAN)).p.i);
    EXPECT_FALSE(call1(native_positive_q, decimal(NAN)).p.i);
    EXPECT_FALSE(call1(native_positive_q, time_of(5, 0)).p.i);
    EXPECT_TRUE(call1(native_odd_q, integer(-3)).p.i);
    // even? and odd? answer true only for integers here: kMin is even, while the whole decimals
    // 2.0 and 3.0 give false.
    EXPECT_TRUE(call1(native_even_q, integer(kMin)).p.i);
    EXPECT_FALSE(call1(native_even_q, decimal(2.0)).p.i);
    EXPECT_FALSE(call1(native_odd_q, decimal(3.0)).p.i);
}

TEST(Arithmetic, LogicUsesTruth) {
    // Truth is tested, not value: only none and false count as false here, so 0 and the empty
    // string are true. xor of true and 3 is false because both are true.
    EXPECT_TRUE(call1(native_not, none()).p.i);
    EXPECT_FALSE(call1(native_not, integer(0)).p.i);
    EXPECT_TRUE(call2(native_and, integer(0), text("")).p.i);
    EXPECT_FALSE(call2(native_and, integer(1), logic(false)).p.i);
    EXPECT_TRUE(call2(native_or, none(), integer(1)).p.i);
    EXPECT_FALSE(call2(native_xor, logic(true), integer(3)).p.i);
    EXPECT_TRUE(call2(native_xor, none(), integer(3)).p.i);
    // or returns a logic!, not one of its operands.
    EXPECT_EQ(call2(native_or, none(), none()).type, TypeCode::Logic);
}

}  // namespace
