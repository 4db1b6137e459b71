// Value equality and ordering: the rules every find, sort and switch relies on.
#include "scalar/compare.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/alloc.h"
#include "core/series.h"
#include "scalar/scalar_natives.h"
#include "scalar_test_support.h"

namespace {

using namespace scalar_test;

// Starts the collector once for the whole suite, before any test makes a value.
class Compare : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { gc_start(); }
};

// Builds a new series of the given block type and appends each cell in order. The value stands at
// index 0.
Value block_of(std::initializer_list<Value> cells, TypeCode type = TypeCode::Block) {
    Value b;
    make_block_of(b, type);
    for (const Value& c : cells) append_cell(series_of(b), c);
    return b;
}

// Copies the value with only its index changed, so it is the same series seen from another
// position. The index may lie past the tail.
Value at(const Value& series_value, uint32_t index) {
    Value v = series_value;
    v.slot = index;
    return v;
}

TEST_F(Compare, EqualityByDatatype) {
    struct Case {
        Value a, b;
        bool lax, strict;
    };
    const Case cases[] = {
        {integer(1), decimal(1.0), true, false},
        {decimal(0.1 + 0.2), decimal(0.3), false, false},  // no tolerance
        {decimal(NAN), decimal(NAN), false, false},
        {text("abc"), text("ABC"), false, false},  // strings keep letter case
        {text("abc"), text("abc", TypeCode::File), false, false},
        {word("abc"), word("ABC"), true, true},  // words do not
        {word("abc"), word("abc", TypeCode::SetWord), false, false},
        {character('a'), character('A'), false, false},
        {tuple({1, 2, 3}), tuple({1, 2, 3, 255}), false, false},  // counts differ
        {time_of(1, 5), time_of(1, 5), true, true},
        {time_of(1, 5), time_of(1, 6), false, false},
        {money(100), integer(100), false, false},
        {none(), none(), true, true},
        // The same instant in two zones; a date without time counts from midnight.
        {date_of(2000, 1, 1, 10 * 3600, 60), date_of(2000, 1, 1, 9 * 3600, 0), true, true},
        {date_of(2000, 1, 1), date_of(2000, 1, 1, 0, 0), true, true},
        {block_of({integer(1)}), block_of({decimal(1.0)}), true, false},
        {block_of({}), block_of({}), true, true},
        {block_of({integer(1)}), block_of({integer(1)}, TypeCode::Paren), false, false},
    };
    // Lax equality is checked in both argument orders, so a case only passes if the result is
    // symmetric. Strict equality is checked once.
    for (const Case& c : cases) {
        EXPECT_EQ(values_equal(c.a, c.b, false), c.lax) << type_name(c.a.type);
        EXPECT_EQ(values_equal(c.b, c.a, false), c.lax) << type_name(c.a.type);
        EXPECT_EQ(values_equal(c.a, c.b, true), c.strict) << type_name(c.a.type);
    }
}

TEST_F(Compare, SeriesCompareFromTheirPositions) {
    Value s = text("xabc");
    EXPECT_TRUE(values_equal(at(s, 1), text("abc"), false));
    // "xabc" has 4 characters, so index 9 lies past its tail and compares equal to an empty
    // string.
    EXPECT_TRUE(values_equal(at(s, 9), text(""), false));  // past the tail is empty
    Value b = block_of({integer(9), word("a"), text("q")});
    // Viewed from index 1 the block is [a "q"]. It equals [A "q"] even under strict comparison,
    // because words ignore letter case.
    EXPECT_TRUE(values_equal(at(b, 1), block_of({word("A"), text("q")}), true));

    // Nested blocks compare element by element at every depth.
    Value inner1 = block_of({integer(2)});
    Value inner2 = block_of({decimal(2.0)});
    // Lax comparison accepts 2 against 2.0 one level down, while strict comparison rejects it. The
    // strictness is passed to nested blocks.
    EXPECT_TRUE(values_equal(block_of({inner1}), block_of({inner2}), false));
    EXPECT_FALSE(values_equal(block_of({inner1}), block_of({inner2}), true));
}

TEST_F(Compare, SameMeansOneSeriesAtOnePosition) {
    Value s = text("abc");
    EXPECT_TRUE(values_same(s, s));
    // Sameness needs both the same series and the same index.
    EXPECT_FALSE(values_same(s, at(s, 1)));
    EXPECT_FALSE(values_same(s, text("abc")));
    Value as_file = s;
    as_file.type = TypeCode::File;
    EXPECT_TRUE(values_same(s, as_file));  // datatypes may differ
    // Scalars are the same when their type and value match. Integer 3 and decimal 3.0 are not the
    // same.
    EXPECT_TRUE(values_same(integer(3), integer(3)));
    EXPECT_FALSE(values_same(integer(3), decimal(3.0)));
}

TEST_F(Compare, Ordering) {
    struct Case {
        Value a, b;
        int expected;
    };
    const Case cases[] = {
        {integer(-1), integer(1), -1},
        {integer(INT64_MAX), integer(INT64_MAX - 1), 1},
        {integer(2), decimal(1.5), 1},
        {decimal(1.0), integer(1), 0},
        // A decimal against another datatype reads that value as an integer.
        {decimal(97.5), character('a'), 1},
        {time_of(5, 900000000), decimal(5.5), -1},
        {money(10000), decimal(10000.0), 0},
        {character('A'), character('a'), -1},
        {character(200), character(100), 1},
        {word("abc"), word("ABD", TypeCode::LitWord), -1},
        {word("Ab"), word("a", TypeCode::Refinement), 1},
        {word("ZETA"), word("zeta"), 0},
        {word("a_"), word("aZ"), -1},  // letters fold to lower case
        {pair(1, 9), pair(2, 0), -1},
        {pair(1, 9), pair(1, 8), 1},
        {tuple({1, 2, 3}), tuple({1, 2, 3, 4}), 1},  // the short one's fourth slot is 255
        {tuple({1, 2, 3, 0, 1}), tuple({1, 2, 3, 0}), 1},
        {date_of(2000, 1, 1, 10 * 3600, 60), date_of(2000, 1, 1, 9 * 3600, 0), 0},
        {date_of(2000, 1, 2), date_of(2000, 1, 1, 23 * 3600, 0), 1},
        {time_of(1, 1), time_of(1, 0), 1},
        {money(-5), money(3), -1},
        {text("ab"), text("abc"), -1},
        {text("b"), text("a\xff"), 1},
        {text("B"), text("a"), -1},  // letter case counts
        // No ordering between these.
        {pair(1, 1), text("a"), 0},
        {block_of({integer(1)}), block_of({integer(2)}), 0},
        {text("a", TypeCode::File), text("b", TypeCode::File), 0},
        {integer(1), text("a"), 0},
    };
    // Each case is checked both ways with the sign flipped, so 0 means equal or unordered in
    // either order. For example, "a_" against "aZ" folds Z to z (0x7A), which is above '_' (0x5F),
    // so the result is -1.
    for (const Case& c : cases) {
        EXPECT_EQ(compare_values(c.a, c.b), c.expected) << type_name(c.a.type);
        EXPECT_EQ(compare_values(c.b, c.a), -c.expected) << type_name(c.a.type);
    }

    // Strings order by their whole series, wherever the values stand.
    Value ab = text("ab");
    // Comparison starts from the series head, not at(ab, 1): "ab" against "b" gives -1.
    EXPECT_EQ(compare_values(at(ab, 1), text("b")), -1);
}

TEST_F(Compare, MinimumAndMaximum) {
    // On a tie both natives return the first operand: integer for maximum, decimal for minimum.
    Value tie = call2(native_maximum, integer(1), decimal(1.0));
    EXPECT_EQ(tie.type, TypeCode::Integer);
    tie = call2(native_minimum, decimal(1.0), integer(1));
    EXPECT_EQ(tie.type, TypeCode::Decimal);

    // Tuples combine slot by slot. The shorter tuple's fourth slot counts as 255, so the minimum
    // of 255 and 1 gives 1.
    Value t = call2(native_minimum, tuple({1, 2, 3}), tuple({4, 1, 1, 1}));
    EXPECT_EQ(bytes_of(t), (std::vector<int>{1, 1, 1, 1}));
    t = call2(native_maximum, tuple({1, 2}), tuple({0, 5, 1}));
    EXPECT_EQ(bytes_of(t), (std::vector<int>{1, 5, 1}));
    // The result has three slots, and the unused fourth byte holds 255.
    EXPECT_EQ(t.p.bytes[3], 255);

    // Pairs combine per axis: x is the larger of 1 and 5, and y the larger of 9 and 2, giving 5x9,
    // which neither operand was.
    Value p = call2(native_maximum, pair(1, 9), pair(5, 2));
    EXPECT_EQ(p.p.xy[0], 5);
    EXPECT_EQ(p.p.xy[1], 9);

    // Unordered operands keep the first for both.
    Value s = text("a");
    // A string and a pair have no order, so both natives return the first operand unchanged.
    EXPECT_EQ(call2(native_minimum, s, pair(1, 1)).type, TypeCode::String);
    EXPECT_EQ(call2(native_maximum, s, pair(1, 1)).type, TypeCode::String);
    EXPECT_EQ(call2(native_maximum, integer(3), integer(7)).p.i, 7);
    EXPECT_EQ(call2(native_minimum, integer(3), integer(7)).p.i, 3);
}

}  // namespace
