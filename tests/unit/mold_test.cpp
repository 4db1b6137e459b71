// Mold and form of every datatype, with values built directly through the constructors.
#include "text/mold.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/calendar.h"
#include "core/call.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/native_table.h"
#include "core/series.h"
#include "core/symbols.h"
#include "graphics/image.h"

namespace {

// Besides starting the collector, this registers the datatype behaviour; every test here molds
// values, so both must be done once before the first test.
struct CollectorStart : ::testing::Environment {
    void SetUp() override {
        gc_start();
        register_datatype_behaviour();
    }
};
const auto* const kCollector = ::testing::AddGlobalTestEnvironment(new CollectorStart);

// Mold writes the loadable text, with quotes, escapes, brackets and datatype marks, while form
// writes the plain text. The cases below show where the two differ for each type.
std::string mold(const Value& v) {
    return mold_to_text(v, MoldMode::Mold);
}
std::string form(const Value& v) {
    return mold_to_text(v, MoldMode::Form);
}

Value integer(int64_t n) {
    Value v;
    make_integer(v, n);
    return v;
}
Value decimal(double d) {
    Value v;
    make_decimal(v, d);
    return v;
}
Value text(TypeCode type, std::string_view s) {
    Value v;
    make_text(v, type, s);
    return v;
}
Value str(std::string_view s) {
    return text(TypeCode::String, s);
}
Value word(TypeCode type, std::string_view name) {
    Value v;
    make_word(v, type, name);
    return v;
}
Value word(std::string_view name) {
    return word(TypeCode::Word, name);
}
// make_block_of is given the item count up front, and each item is then appended in order. The
// type chooses block, paren or one of the path kinds.
Value cells(TypeCode type, std::initializer_list<Value> items) {
    Value v;
    make_block_of(v, type, static_cast<int64_t>(items.size()));
    for (const Value& item : items) append_cell(series_of(v), item);
    return v;
}
Value block(std::initializer_list<Value> items) {
    return cells(TypeCode::Block, items);
}
Value binary(std::vector<uint8_t> bytes) {
    Value v;
    make_binary(v, bytes.data(), static_cast<int64_t>(bytes.size()));
    return v;
}
Value character(uint8_t c) {
    Value v;
    make_char(v, c);
    return v;
}
// Seconds and nanoseconds are passed separately, and both are negative for a negative time: -5405
// s with -250000000 ns molds as -1:30:05.25.
Value time_of(int64_t seconds, int32_t nanos = 0) {
    Value v;
    make_time(v, seconds, nanos);
    return v;
}
// A negative seconds argument means a date with no time: the seconds are stored as 0 and the last
// flag (seconds >= 0) is false, so nothing follows the day. zone counts minutes, so 120 molds as
// +2:00 and -30 as -0:30.
Value date_of(int y, int m, int d, int64_t seconds = -1, int32_t nanos = 0, int zone = 0) {
    Value v;
    make_date(v, days_from_civil(y, m, d), seconds < 0 ? 0 : seconds, nanos, zone, seconds >= 0);
    return v;
}
// Units carry two more decimal places than are written: 12399 molds as $1.23, and the trailing 99
// is dropped, not rounded.
Value money(int64_t units) {
    Value v;
    make_money(v, units);
    return v;
}
// Fields go into a new context with no parent, in list order, which is the order mold writes them
// in.
Value object_of(std::initializer_list<std::pair<const char*, Value>> fields) {
    Context* ctx = new_context(nullptr);
    for (const auto& [name, value] : fields) add_word(ctx, intern(name), value);
    Value v;
    make_object(v, ctx);
    return v;
}

struct Case {
    Value value;
    std::string molded;
    std::string formed;
};

// Each case holds the expected mold and form side by side, and its mold text labels any failure.
void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(mold(c.value), c.molded) << "mold of " << c.molded;
        EXPECT_EQ(form(c.value), c.formed) << "form of " << c.molded;
    }
}

TEST(Mold, Scalars) {
    Value none, unset, yes, no, pair, tuple3, tuple4, type;
    make_none(none);
    make_unset(unset);
    make_logic(yes, true);
    make_logic(no, false);
    make_pair(pair, 10, -20);
    make_tuple(tuple3, 1, 2, 3, 255);
    make_tuple(tuple4, 1, 2, 3, 4);
    make_datatype(type, TypeCode::Integer);
    uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Value tuple10;
    make_tuple_n(tuple10, ten, 10);
    check_cases({
        {none, "none", "none"},
        {unset, "unset", "unset"},
        {yes, "true", "true"},
        {no, "false", "false"},
        {integer(-9223372036854775807LL - 1), "-9223372036854775808", "-9223372036854775808"},
        {pair, "10x-20", "10x-20"},
        {tuple3, "1.2.3", "1.2.3"},
        {tuple4, "1.2.3.4", "1.2.3.4"},
        {tuple10, "1.2.3.4.5.6.7.8.9.10", "1.2.3.4.5.6.7.8.9.10"},
        {type, "integer!", "integer"},
    });
}

TEST(Mold, Decimals) {
    // At most 15 significant digits are written: 1/3 gives 0.333333333333333. Whole values keep a
    // .0, 1e20 and larger switch to exponent form, and negative zero keeps its sign.
    check_cases({
        {decimal(1.0), "1.0", "1.0"},
        {decimal(0.1), "0.1", "0.1"},
        {decimal(1e300), "1e+300", "1e+300"},
        {decimal(1e20), "1e+20", "1e+20"},
        {decimal(1 / 3.0), "0.333333333333333", "0.333333333333333"},
        {decimal(-2.5), "-2.5", "-2.5"},
        {decimal(-0.0), "-0.0", "-0.0"},
        {decimal(1.0 / 0.0), "inf", "inf"},
    });
}

TEST(Mold, MoneyDropsTheLastTwoPlaces) {
    check_cases({
        {money(12399), "$1.23", "$1.23"},
        {money(-5000), "-$0.50", "-$0.50"},
        {money(0), "$0.00", "$0.00"},
        {money(-1234567800), "-$123456.78", "-$123456.78"},
    });
}

TEST(Mold, Times) {
    // Hours never wrap at 24: 100*3600+61 = 360061 s molds as 100:01:01. Seconds show only when
    // they or a fraction are nonzero, trailing zeros of the fraction are dropped, and 1000 ns
    // gives .000001.
    check_cases({
        {time_of(0), "0:00", "0:00"},
        {time_of(3600, 500000000), "1:00:00.5", "1:00:00.5"},
        {time_of(-5400), "-1:30", "-1:30"},  // minus as a whole, not per field
        {time_of(-5405, -250000000), "-1:30:05.25", "-1:30:05.25"},
        {time_of(0, -1000), "-0:00:00.000001", "-0:00:00.000001"},
        {time_of(100 * 3600 + 61), "100:01:01", "100:01:01"},
    });
}

TEST(Mold, Dates) {
    // Years below 1000 are padded to four digits. A zone of 0 is not written at all, while any
    // nonzero zone follows the time, even a time of 0:00.
    check_cases({
        {date_of(2000, 1, 1), "1-Jan-2000", "1-Jan-2000"},
        {date_of(2000, 1, 1, 10 * 3600 + 30 * 60, 0, 120), "1-Jan-2000/10:30+2:00",
         "1-Jan-2000/10:30+2:00"},
        {date_of(2011, 1, 1, 16 * 3600 + 39 * 60 + 7, 0, -480), "1-Jan-2011/16:39:07-8:00",
         "1-Jan-2011/16:39:07-8:00"},
        {date_of(1999, 12, 31, 5, 120000000), "31-Dec-1999/0:00:05.12", "31-Dec-1999/0:00:05.12"},
        {date_of(5, 3, 9), "9-Mar-0005", "9-Mar-0005"},
        {date_of(2020, 6, 15, 0, 0, -30), "15-Jun-2020/0:00-0:30", "15-Jun-2020/0:00-0:30"},
    });
}

TEST(Mold, Chars) {
    // Mold escapes control and special characters with a caret: ^/ for newline, ^- for tab, ^@ for
    // 0, ^[ for 27 and ^~ for 127. Form gives back the raw byte.
    check_cases({
        {character('a'), "#\"a\"", "a"},
        {character('\n'), "#\"^/\"", "\n"},
        {character('"'), "#\"^\"\"", "\""},
        {character('^'), "#\"^^\"", "^"},
        {character('\t'), "#\"^-\"", "\t"},
        {character(0), "#\"^@\"", std::string(1, '\0')},
        {character(27), "#\"^[\"", "\x1b"},
        {character(127), "#\"^~\"", "\x7f"},
    });
}

TEST(Mold, StringsChooseQuotesOrBraces) {
    struct StringCase {
        std::string input;
        std::string molded;
    };
    // Quotes are chosen for at most 50 characters with no double quote and fewer than three line
    // breaks; otherwise braces are used. Inside quotes, line breaks become ^/ and braces stay raw.
    // Inside braces, line breaks and tabs stay raw, and a brace is escaped only when it has no
    // partner.
    std::vector<StringCase> cases = {
        {"abc", "\"abc\""},
        {"", "\"\""},
        {std::string(50, 'x'), "\"" + std::string(50, 'x') + "\""},
        {std::string(51, 'x'), "{" + std::string(51, 'x') + "}"},
        {"a\"b", "{a\"b}"},
        {"a\nb\nc", "\"a^/b^/c\""},
        {"a\nb\nc\nd", "{a\nb\nc\nd}"},
        {"a\"{", "{a\"^{}"},     // a quote forces braces, the lone brace is escaped
        {"a\"{b}", "{a\"{b}}"},  // balanced braces stay raw
        {"a{b", "\"a{b\""},      // quotes: braces need no escape there
        {"^\t\x01", "\"^^^-^A\""},
        {"\"^\t", "{\"^^\t}"},
    };
    for (const auto& c : cases) {
        Value v = str(c.input);
        EXPECT_EQ(mold(v), c.molded) << c.input;
        // Form always gives back the string's text unchanged, whichever delimiters mold picked.
        EXPECT_EQ(form(v), c.input);
    }
}

TEST(Mold, StringsStartAtTheirIndex) {
    Value v = str("hello");
    // slot is the string's index: mold starts at byte 2, and an index of 9 on a 5-character string
    // molds as empty rather than failing.
    v.slot = 2;
    EXPECT_EQ(mold(v), "\"llo\"");
    v.slot = 9;  // past the tail after the series shrank
    EXPECT_EQ(mold(v), "\"\"");
}

TEST(Mold, OtherTexts) {
    // A file name gets %"..." only when it holds a space, and its caret is not escaped. A tag
    // escapes its tab as ^- in mold only. Url and email read the same in both modes, and an issue
    // gains its # only in mold.
    check_cases({
        {text(TypeCode::File, "dir/a b.txt"), "%\"dir/a b.txt\"", "dir/a b.txt"},
        {text(TypeCode::Url, "http://x.org/?a=1"), "http://x.org/?a=1", "http://x.org/?a=1"},
        {text(TypeCode::Email, "me@x.org"), "me@x.org", "me@x.org"},
        {text(TypeCode::Issue, "123-45"), "#123-45", "123-45"},
        {text(TypeCode::Tag, "b class=\"x\""), "<b class=\"x\">", "<b class=\"x\">"},
        {text(TypeCode::Tag, "a\tb"), "<a^-b>", "<a\tb>"},
        {text(TypeCode::File, "a^b"), "%a^b", "a^b"},
    });
}

TEST(Mold, Words) {
    check_cases({
        {word("abc"), "abc", "abc"},
        {word(TypeCode::SetWord, "abc"), "abc:", "abc:"},
        {word(TypeCode::GetWord, "abc"), ":abc", ":abc"},
        {word(TypeCode::LitWord, "abc"), "'abc", "'abc"},
        {word(TypeCode::Refinement, "only"), "/only", "/only"},
    });
}

TEST(Mold, Paths) {
    // Path elements other than words, get-words, lit-words and integers come out as ?, like the
    // string and block in odd.
    Value p = cells(TypeCode::Path, {word("a"), word(TypeCode::GetWord, "b"), integer(-3)});
    Value lit = cells(TypeCode::Path, {word("a"), word(TypeCode::LitWord, "b")});
    Value set = cells(TypeCode::SetPath, {word("a"), word("b")});
    Value get = cells(TypeCode::GetPath, {word("a"), word("b")});
    Value quoted = cells(TypeCode::LitPath, {word("a"), word("b")});
    Value odd = cells(TypeCode::Path, {word("a"), str("x"), block({})});
    Value from_index = cells(TypeCode::Path, {word("a"), word("b")});
    from_index.slot = 1;  // a path is always written from its head
    Value empty_set = cells(TypeCode::SetPath, {});
    Value empty_get = cells(TypeCode::GetPath, {});
    Value empty_lit = cells(TypeCode::LitPath, {});
    Value empty = cells(TypeCode::Path, {});
    // An empty set-path and an empty get-path both mold as a lone colon, an empty lit-path as a
    // quote and an empty path as nothing.
    check_cases({
        {p, "a/:b/-3", "a/:b/-3"},
        {lit, "a/'b", "a/'b"},
        {set, "a/b:", "a/b:"},
        {get, ":a/b", ":a/b"},
        {quoted, "'a/b", "'a/b"},
        {odd, "a/?/?", "a/?/?"},
        {from_index, "a/b", "a/b"},
        {empty_set, ":", ":"},
        {empty_get, ":", ":"},
        {empty_lit, "'", "'"},
        {empty, "", ""},
    });
}

TEST(Mold, BlocksAndParens) {
    Value nested = block({integer(1), str("a"), block({word("b"), word("c")})});
    Value paren = cells(TypeCode::Paren, {integer(1), block({integer(2)})});
    Value scanned = block({integer(1), integer(2)});
    // tail_newline puts a line break before the closing bracket in mold only. Form writes nested
    // blocks flat, space-separated and without brackets, while a paren keeps its parentheses.
    series_of(scanned)->tail_newline = true;
    Value from_index = block({integer(1), integer(2), integer(3)});
    from_index.slot = 1;
    check_cases({
        {nested, "[1 \"a\" [b c]]", "1 a b c"},
        {paren, "(1 [2])", "(1 2)"},
        {block({}), "[]", ""},
        {scanned, "[1 2\n]", "1 2"},  // the scanner's closing line break, in mold only
        {from_index, "[2 3]", "2 3"},
    });
}

// A block that contains itself is written once, with [...] where it recurs.
TEST(Mold, BlockCyclesAreCut) {
    Value self_block = block({integer(1)});
    append_cell(series_of(self_block), self_block);
    // Form writes the recurrence as a bare ... without brackets.
    EXPECT_EQ(mold(self_block), "[1 [...]]");
    EXPECT_EQ(form(self_block), "1 ...");

    Value outer = block({word("a")});
    Value inner = cells(TypeCode::Paren, {outer});
    append_cell(series_of(outer), inner);
    // The cut comes at the first series seen again while writing: molding outer prints its paren
    // in full and then [...] where outer recurs, while molding inner cuts at (...).
    EXPECT_EQ(mold(outer), "[a ([...])]");
    EXPECT_EQ(mold(inner), "([a (...)])");

    // The same block twice side by side is no cycle.
    Value shared = block({integer(7)});
    EXPECT_EQ(mold(block({shared, shared})), "[[7] [7]]");
}

TEST(Mold, Binaries) {
    check_cases({
        {binary({0x00, 0xAB, 0x1f}), "#{00AB1F}", "#{00AB1F}"},
        {binary({}), "#{}", "#{}"},
    });
}

// system/options/binary-base picks the encoding; it is read each time a binary is molded.
class BinaryBase : public ::testing::Test {
  protected:
    // Swaps g_global for a fresh context holding system/options/binary-base set to 16, and keeps
    // the options context so set_base can change it between molds. TearDown puts the old global
    // back for the other tests.
    void SetUp() override {
        saved_ = g_global;
        g_global = new_context(nullptr);
        Value options = object_of({{"binary-base", integer(16)}});
        options_ = options.p.ptr.context;
        add_word(g_global, intern("system"), object_of({{"options", options}}));
    }
    void TearDown() override { g_global = saved_; }
    // find_slot gives the field's slot inside options_, which is overwritten in place, so the next
    // mold reads the new value.
    void set_base(const Value& base) { *find_slot(options_, intern("binary-base")) = base; }

    Context* saved_ = nullptr;
    Context* options_ = nullptr;
};

TEST_F(BinaryBase, SixtyFourAndTwo) {
    set_base(integer(64));
    EXPECT_EQ(mold(binary({'a', 'b', 'c', 'd'})), "64#{YWJjZA==}");
    std::vector<uint8_t> sixty(60);
    for (int i = 0; i < 60; ++i) sixty[i] = static_cast<uint8_t>(i);
    std::string molded = mold(binary(sixty));
    // 80 characters of base 64: a full line of 64 and a line of 16.
    ASSERT_EQ(molded.size(), 4u + 1 + 65 + 17 + 1);
    EXPECT_EQ(molded.substr(0, 5), "64#{\n");
    EXPECT_EQ(molded.substr(5, 64),
              "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v");
    EXPECT_EQ(molded.substr(69), "\nMDEyMzQ1Njc4OTo7\n}");

    // 48 bytes of 0xFF encode to exactly 64 characters, all of them /, and a text that fits one
    // line gets no line breaks.
    std::vector<uint8_t> exact(48, 0xFF);  // exactly 64 characters: one line, no breaks
    EXPECT_EQ(mold(binary(exact)), "64#{" + std::string(64, '/') + "}");

    set_base(integer(2));
    EXPECT_EQ(mold(binary({0x81, 0x02})), "2#{1000000100000010}");
    // An integer base such as 8, or 64 given as a string, falls back to plain hex with no base
    // prefix.
    set_base(integer(8));
    EXPECT_EQ(mold(binary({0x81})), "#{81}");
    set_base(str("64"));
    EXPECT_EQ(mold(binary({0x81})), "#{81}");
}

TEST(Mold, Bitsets) {
    std::vector<uint8_t> full(32, 0);
    full[0] = 0x01;
    full[31] = 0xF0;
    Value bits = binary(full);
    // The bitset is built by retagging a binary value. Its 32 bytes give 64 hex digits between a
    // line break after #{ and another before }, while the one-byte bitset has no break before the
    // brace.
    bits.type = TypeCode::Bitset;
    std::string hex = "01" + std::string(60, '0') + "F0";
    EXPECT_EQ(mold(bits), "make bitset! #{\n" + hex + "\n}");
    EXPECT_EQ(form(bits), mold(bits));

    Value short_bits = binary({0xAA});
    short_bits.type = TypeCode::Bitset;
    EXPECT_EQ(mold(short_bits), "make bitset! #{\nAA}");
}

TEST(Mold, Objects) {
    Value inner = object_of({{"x", integer(1)}});
    // The field named self is left out in both modes. A word value is written as a lit-word, and
    // nested objects indent four more spaces per level. Form differs from mold only in leaving the
    // string unquoted.
    Value obj = object_of({{"self", word("ignored")},
                           {"a", integer(1)},
                           {"b", word("w")},
                           {"c", inner},
                           {"d", str("s")}});
    EXPECT_EQ(mold(obj),
              "make object! [\n"
              "    a: 1\n"
              "    b: 'w\n"
              "    c: make object! [\n"
              "        x: 1\n"
              "    ]\n"
              "    d: \"s\"\n"
              "]");
    EXPECT_EQ(form(obj),
              "make object! [\n"
              "    a: 1\n"
              "    b: 'w\n"
              "    c: make object! [\n"
              "        x: 1\n"
              "    ]\n"
              "    d: s\n"
              "]");
    // An element of a top-level block: fields at eight spaces, bracket at four.
    EXPECT_EQ(mold(block({integer(0), inner})), "[0 make object! [\n        x: 1\n    ]]");
    // An object with no fields still keeps the line break after its opening bracket.
    EXPECT_EQ(mold(object_of({})), "make object! [\n]");
}

TEST(Mold, ObjectCyclesAreCut) {
    Value obj = object_of({{"me", integer(0)}});
    Context* ctx = obj.p.ptr.context;
    // Storing the object in its own field closes a cycle through its context. It molds as make
    // object! [...] where it recurs, even when the way back passes through a block.
    ctx->values[0] = obj;
    EXPECT_EQ(mold(obj), "make object! [\n    me: make object! [...]\n]");

    // Through a block.
    ctx->values[0] = block({obj});
    EXPECT_EQ(mold(obj), "make object! [\n    me: [make object! [...]]\n]");
}

// A chain of more than 64 objects whose innermost refers back to an inner object still
// ends: the cycle is found at any depth.
TEST(Mold, DeepObjectCyclesEnd) {
    Value innermost = object_of({{"next", integer(0)}});
    Value current = innermost;
    for (int i = 0; i < 100; ++i) current = object_of({{"next", current}});
    // The self-reference is set only after the 100 wrapping objects are built, so the chain is 101
    // objects deep when mold runs.
    innermost.p.ptr.context->values[0] = innermost;
    std::string molded = mold(current);
    EXPECT_NE(molded.find("next: make object! [...]"), std::string::npos);
}

TEST(Mold, DeepNestingEndsInStackOverflowAndLeavesStateClean) {
    Value deep = block({});
    for (int i = 0; i < 100000; ++i) deep = block({deep});
    char base;
    // The limit starts at this frame's local variable and allows 256 * 1024 bytes. The 100000
    // nested blocks exceed it, so mold raises a script error before the real stack runs out; the
    // holder case reaches the same limit through an object's field.
    set_stack_limit(&base, 256 * 1024);
    TrapScope trap;  // inside a trap, the overflow is a catchable script error
    EXPECT_THROW(mold(deep), ScriptError);
    Value holder = block({object_of({{"x", deep}})});
    EXPECT_THROW(mold(holder), ScriptError);
    // Null and 0 clear the limit, so later tests run without it.
    set_stack_limit(nullptr, 0);

    // Nothing of the abandoned molds lingers: indentation and cycle marks start afresh.
    Value shared = block({integer(1)});
    // After the abandoned molds, the object's field must still indent eight spaces with its
    // bracket at four, and the second use of shared must print [1], not [...].
    EXPECT_EQ(mold(block({object_of({{"x", shared}}), shared})),
              "[make object! [\n        x: [1]\n    ] [1]]");
}

TEST(Mold, FunctionsAndNatives) {
    FunctionRecord* f = gc_new<FunctionRecord>();
    f->spec = block({word("a"), word(TypeCode::Refinement, "b")});
    f->body = block({word("a"), word("+"), integer(1)});
    Value fn, native, empty_fn;
    make_function_value(fn, f);
    make_native(native, f);
    make_function_value(empty_fn, nullptr);
    // A record given to make_native molds as ?native, and a function value with no record molds as
    // ?function.
    check_cases({
        {fn, "func [a /b][a + 1]", "func [a /b][a + 1]"},
        {native, "?native", "?native"},
        {empty_fn, "?function", "?function"},
    });
    // A body holding its own function is cut like any other cycle.
    append_cell(series_of(f->body), fn);
    // The inner copy writes its spec in full and [...] for the body that is already being written.
    EXPECT_EQ(mold(fn), "func [a /b][a + 1 func [a /b][...]]");
}

TEST(Mold, Errors) {
    Value plain, coded;
    clear_cell(plain);
    plain.type = TypeCode::Error;
    plain.p.ptr.error = gc_new<ErrorRecord>();
    ErrorRecord* e = gc_new<ErrorRecord>();
    e->code = 300;
    e->type = "script";
    e->id = "no-value";
    e->args[0] = "not-defined";
    e->args[1] = "say \"hi\"";
    e->arg_kinds[0] = 2;
    e->arg_kinds[1] = 2;
    clear_cell(coded);
    coded.type = TypeCode::Error;
    coded.p.ptr.error = e;
    // An empty record molds with an empty message. The coded one writes its id, then its two
    // arguments separated by spaces, with the double quote inside the second escaped as ^".
    check_cases({
        {plain, "make error! \"\"", "make error! \"\""},
        {coded, "make error! \"no-value not-defined say ^\"hi^\"\"",
         "make error! \"no-value not-defined say ^\"hi^\"\""},
    });
}

TEST(Mold, ImagesAndOthers) {
    ImageBuffer buffer{3, 2, nullptr};
    uint8_t pixels[24] = {};
    buffer.pixels = pixels;
    Value image, bare, library, routine, op, vector;
    clear_cell(image);
    image.type = TypeCode::Image;
    image.p.ptr.image = &buffer;
    clear_cell(bare);
    bare.type = TypeCode::Image;
    clear_cell(library);
    library.type = TypeCode::Library;
    clear_cell(routine);
    routine.type = TypeCode::Routine;
    clear_cell(op);
    op.type = TypeCode::Op;
    clear_cell(vector);
    vector.type = TypeCode::Vector;
    Value port_type;
    make_datatype(port_type, TypeCode::Port);
    // Only the image's size, 3x2, is written, and an image with no buffer gives an empty block.
    // Library and routine mold as their names, op and vector as ?, and a datatype drops its ! in
    // form.
    check_cases({
        {image, "make image! [3x2]", "make image! [3x2]"},
        {bare, "make image! []", "make image! []"},
        {library, "library", "library"},
        {routine, "routine", "routine"},
        {op, "?", "?"},
        {vector, "?", "?"},
        {port_type, "port!", "port"},
    });
}

TEST(Mold, AppendsToAnExistingText) {
    Value target = str("x=");
    // mold_value appends after the text already in the series: x= plus "a b" with its quotes is 7
    // bytes. The result stays NUL-terminated, which building a std::string from the raw bytes
    // needs.
    mold_value(series_of(target), str("a b"), MoldMode::Mold);
    Series* s = series_of(target);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s->data.bytes)), "x=\"a b\"");
    EXPECT_EQ(s->length, 7);

    Value result;
    // mold_to_string writes its text into a new string value instead of appending to an existing
    // one.
    mold_to_string(result, block({integer(1)}), MoldMode::Mold);
    EXPECT_EQ(result.type, TypeCode::String);
    EXPECT_EQ(text_from_index(result), "[1]");
}

}  // namespace
