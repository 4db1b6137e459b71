// Scanner cases: source text in, payloads checked directly. Each value is written out in a
// compact form of its own (type, then payload fields) so a table row states the whole
// expected result of a text.
#include "text/scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/alloc.h"
#include "core/calendar.h"
#include "core/series.h"
#include "core/symbols.h"

namespace {

// Runs gc_start once before the scanner cases. The static local's initializer guarantees a single
// start even if the hook is entered again.
class ScannerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static bool started = (gc_start(), true);
        (void)started;
    }
};

// Declared ahead because describe and describe_cells call each other to print nested blocks and
// paths.
std::string describe(const Value& v);

// Control bytes, bytes from 127 up, the double quote and the backslash become upper-case \xHH; all
// others are copied. A newline (10) therefore appears as \x0A in the expected rows, and a quote as
// \x22.
std::string quote_bytes(const uint8_t* b, int64_t n) {
    std::string s = "\"";
    for (int64_t i = 0; i < n; ++i) {
        if (b[i] < 32 || b[i] >= 127 || b[i] == '"' || b[i] == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b[i]);
            s += buf;
        } else {
            s += static_cast<char>(b[i]);
        }
    }
    return s + "\"";
}

// Drops the last character of the type name, the '!'. The rest is the prefix used in expected
// rows, such as set-word or lit-path.
std::string kind(TypeCode t) {
    std::string name = type_name(t);
    name.pop_back();  // the '!'
    return name;
}

// Starts at the value's index, not at zero, and puts the separator only between cells. An empty
// series, or an index at the tail, gives "".
std::string describe_cells(const Value& v, const char* sep) {
    std::string s;
    Series* ser = series_of(v);
    for (int64_t i = index_of(v); i < ser->length; ++i) {
        if (i > index_of(v)) s += sep;
        s += describe(*cell_at(ser, i));
    }
    return s;
}

// Builds a one-line form per type so one string states a whole value. Immediate kinds are handled
// in the switch. The other kinds fall to the checks after it, where the text and word forms carry
// the type name as prefix.
std::string describe(const Value& v) {
    char buf[128];
    switch (v.type) {
        case TypeCode::None:
            return "none";
        case TypeCode::Unset:
            return "unset";
        case TypeCode::Logic:
            return v.p.i ? "true" : "false";
        case TypeCode::Integer:
            return "int:" + std::to_string(v.p.i);
        case TypeCode::Decimal:
            // %.17g prints enough digits to show the exact double yet drops trailing zeros. So
            // 1000.0 prints as "dec:1000" and 0.5 as "dec:0.5".
            std::snprintf(buf, sizeof buf, "dec:%.17g", v.p.d);
            return buf;
        case TypeCode::Char:
            return "char:" + std::to_string(v.p.i);
        case TypeCode::Money:
            return "money:" + std::to_string(v.p.i);
        case TypeCode::Pair:
            return "pair:" + std::to_string(v.p.xy[0]) + "x" + std::to_string(v.p.xy[1]);
        case TypeCode::Tuple: {
            std::string s = "tuple:";
            for (int i = 0; i < tuple_length(v); ++i)
                s += (i ? "." : "") + std::to_string(v.p.bytes[i]);
            return s;
        }
        case TypeCode::Time:
            return "time:" + std::to_string(v.p.time.seconds) + "s" +
                   (v.p.time.nanos ? std::to_string(v.p.time.nanos) + "ns" : "");
        // A date prints as year-month-day. It gains "/Ns" only when it has a time, nanoseconds
        // from slot only when nonzero, and "@zone" only for a nonzero zone. For example 10:30 at
        // +2:00 gives "date:2000-1-1/37800s@120", because 10*3600+30*60 = 37800.
        case TypeCode::Date: {
            CivilDate d = civil_from_days(v.p.date.day);
            std::snprintf(buf, sizeof buf, "date:%lld-%d-%d", static_cast<long long>(d.year),
                          d.month, d.day);
            std::string s = buf;
            if (has_time(v)) s += "/" + std::to_string(v.p.date.seconds) + "s";
            if (v.slot) s += std::to_string(v.slot) + "ns";
            if (v.extra) s += "@" + std::to_string(v.extra);
            return s;
        }
        case TypeCode::Binary: {
            std::string s = "binary:";
            for (int64_t i = 0; i < length_from_index(v); ++i) {
                std::snprintf(buf, sizeof buf, "%02X", bytes_at_index(v)[i]);
                s += buf;
            }
            return s;
        }
        default:
            break;
    }
    // Paths are tested before the general cell check so they print in parentheses rather than
    // brackets. Any kind none of the checks match prints as its bare name.
    if (is_text(v))
        return kind(v.type) + ":" + quote_bytes(bytes_at_index(v), length_from_index(v));
    if (is_any_word(v)) return kind(v.type) + ":" + word_name(v);
    if (is_path_type(v.type)) return kind(v.type) + "(" + describe_cells(v, " ") + ")";
    if (is_cells(v)) return kind(v.type) + "[" + describe_cells(v, " ") + "]";
    return kind(v.type);
}

// Top-level values are joined by single spaces with no wrapper, so empty or all-blank text gives
// "".
std::string scan(std::string_view text) {
    Value block;
    scan_text(block, text);
    return describe_cells(block, " ");
}

struct Case {
    const char* text;
    const char* expected;
};

// Uses EXPECT rather than ASSERT so every row runs. A failing row reports its source text.
void check_table(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(scan(c.text), c.expected) << "text: " << c.text;
}

int64_t day(int64_t y, int m, int d) {
    return days_from_civil(y, m, d);
}

}  // namespace

// An unmatched closer at top level ends the whole scan. A mismatched closer inside a group ends
// only the innermost open group; in "[a (b] c) d" the ']' closes the paren and the ')' closes the
// block. Groups still open at the end are closed. A stray '}' gives none and scanning goes on. A
// ';' comment runs to the end of the line, even with no blank before it.
TEST_F(ScannerTest, BlocksAndClosers) {
    check_table({
        {"[a b] c", "block[word:a word:b] word:c"},
        {"a ] b", "word:a"},
        {"a ) b", "word:a"},
        {"[a (b] c) d", "block[word:a paren[word:b] word:c] word:d"},
        {"[a [b", "block[word:a block[word:b]]"},
        {"(1 2)", "paren[int:1 int:2]"},
        {"[]", "block[]"},
        {"a } b", "word:a none word:b"},
        {"a ; comment ] here\nb", "word:a word:b"},
        {"a;no blank needed\n", "word:a"},
        {"", ""},
        {"  \t\r\n ", ""},
    });
}

// Quoted and braced strings may span lines, and braces nest inside braced strings. Caret escapes
// cover single characters, named and hex forms in parentheses. An unknown or over-long
// parenthesised form is kept literally. An unterminated string takes the rest of the text, and a
// lone trailing caret is kept.
TEST_F(ScannerTest, Strings) {
    check_table({
        {R"~("a^/b")~", R"~(string:"a\x0Ab")~"},
        {"{a{b}c}", R"~(string:"a{b}c")~"},
        {"{a^}b}", R"~(string:"a}b")~"},
        {"\"line\nbreak\"", R"~(string:"line\x0Abreak")~"},
        {"{multi\nline}", R"~(string:"multi\x0Aline")~"},
        {R"~("^"q^" ^-^^ ^{^}")~", R"~(string:"\x22q\x22 \x09^ {}")~"},
        {R"~("^@^A^Z^[^\^]^_^a^z^~")~", R"~(string:"\x00\x01\x1A\x1B\x1C\x1D\x1F\x01\x1A\x7F")~"},
        {R"~("^q^1^!")~", R"~(string:"\x111!")~"},
        {R"~("^(41)^(line)^(SPACE)^(1234)^(foo)^()")~", R"~(string:"A\x0A 4(foo)()")~"},
        {R"~("^(null)^(back)^(esc)^(del)^(page)^(cr)")~", R"~(string:"\x00\x08\x1B\x7F\x0C\x0D")~"},
        {R"~("^(0123456789abcde)")~",
         R"~(string:"(0123456789abcde)")~"},  // 15 characters: too long
        {R"~("unterminated)~", R"~(string:"unterminated")~"},
        {R"~({open {nested)~", R"~(string:"open {nested")~"},
        {R"~("ends with caret^)~", R"~(string:"ends with caret^")~"},
        {R"~("a" "b")~", R"~(string:"a" string:"b")~"},
    });
}

// Char literals accept escaped and named forms and give 0 when empty or cut off. Binary digits
// pair up within a blank-separated group, and a lone digit stands as one byte, so "#{0 A}" gives
// 00 0A. Non-hex groups are skipped. The 64 prefix reads base-64, but 16 is not a prefix:
// "16#{FF}" gives an integer and then a binary.
TEST_F(ScannerTest, CharsBinariesConstructs) {
    check_table({
        {R"~(#"^(tab)" #"^-" #"^(09)" #"^(TAB)")~", "char:9 char:9 char:9 char:9"},
        {R"~(#"^(foo)" x)~", "char:40 word:foo"},  // the ")" ends the scan
        {R"~(#"" #"a" #"a)~", "char:0 char:97 char:97"},
        {R"~(#")~", "char:0"},
        {"#{0A 1}", "binary:0A01"},
        {"#{DEADbeef}", "binary:DEADBEEF"},
        {"#{0 A}", "binary:000A"},
        {"#{zz 12", "binary:12"},
        {"64#{SGVsbG8=}", "binary:48656C6C6F"},
        {R"~(64#"SGVs bG8=")~", "binary:48656C6C6F"},
        {"16#{FF}", "int:16 binary:FF"},
        {"#[none] #[true] #[false] #[unset] #[foo]", "none true false unset issue:\"foo\""},
        {"#[0123456789012345678901234567890123]",
         "issue:\"012345678901234567890123456789\" int:123"},
    });
}

// Exactly six hex digits after '#' form a three-part tuple, while five or seven stay an issue. A
// lone '<' or one followed by '=' or '>' is a word. A '<' that never closes falls back to a word.
TEST_F(ScannerTest, IssuesFilesTags) {
    check_table({
        {"#FF8000", "tuple:255.128.0"},
        {"#FF800", "issue:\"FF800\""},
        {"#FF80000", "issue:\"FF80000\""},
        {"#abc-12 # #", "issue:\"abc-12\" issue:\"\" issue:\"\""},
        {"%a/b.txt %", "file:\"a/b.txt\" file:\"\""},
        {R"~(%"a b")~", R"~(file:"a b")~"},
        {R"~(%"say ^"hi^"" x)~", R"~(file:"say \x22hi\x22" word:x)~"},
        {"<b> <a href=x>", "tag:\"b\" tag:\"a href=x\""},
        {"a < b", "word:a word:< word:b"},
        {"<= <> <", "word:<= word:<> word:<"},
        {"<a [x] >", "tag:\"a [x] \""},
        {"<a", "word:<a"},
    });
    // Long forms: issues continue as the next token past 60 characters, files past 510.
    std::string issue = "#" + std::string(61, 'a');
    EXPECT_EQ(scan(issue), "issue:\"" + std::string(60, 'a') + "\" word:a");
    std::string file = "%" + std::string(511, 'f');
    EXPECT_EQ(scan(file), "file:\"" + std::string(510, 'f') + "\" word:f");
}

// Integers beyond the 64-bit range saturate at its limits rather than wrapping. An exponent with
// no digits leaves an integer and a word. Pair parts that are decimals round half away from zero:
// 2.5 gives 3, -2.5 gives -3, and .5 gives 1. A number cannot start a date written with slashes or
// an email.
TEST_F(ScannerTest, Numbers) {
    check_table({
        {"0 -7 +3 12abc", "int:0 int:-7 int:3 int:12 word:abc"},
        {"9223372036854775807 9223372036854775808 -9223372036854775809",
         "int:9223372036854775807 int:9223372036854775807 int:-9223372036854775808"},
        {"1.5 .5 -.5 +1.25 1.", "dec:1.5 dec:0.5 dec:-0.5 dec:1.25 dec:1"},
        {"1e3 1.5e3 2E-2 1e", "dec:1000 dec:1500 dec:0.02 int:1 word:e"},
        {"1x2 1x2.5 -3X-2.5 1x.5 1x", "pair:1x2 pair:1x3 pair:-3x-3 pair:1x1 int:1 word:x"},
        {"1/2/2000", "int:1 word:/2/2000"},
        {"1-2", "int:1 int:-2"},
        {"+ - . +- -a", "word:+ word:- word:. word:+- word:-a"},
        {"a@b.c 1@b.c", "email:\"a@b.c\" int:1 word:@b.c"},
    });
}

// Ten parts are kept and the eleventh becomes the next token. Parts above 255 are clamped to 255.
// A trailing dot adds a 0 part whether a blank, a letter or the end of the text follows.
TEST_F(ScannerTest, Tuples) {
    check_table({
        {"1.2.3", "tuple:1.2.3"},
        {"1.2.3.4.5.6.7.8.9.10.11", "tuple:1.2.3.4.5.6.7.8.9.10 int:11"},
        {"1.2.300", "tuple:1.2.255"},
        {"1.2.3.x", "tuple:1.2.3.0 word:x"},
        {"1.2. x", "tuple:1.2.0 word:x"},
        {"1.2.", "tuple:1.2.0"},  // the same at the end of the text
        {"0.0.0.0", "tuple:0.0.0.0"},
    });
    // In a scanned three-part tuple the byte after the length is 255. So the length, not the
    // bytes, tells 1.2.3 from 1.2.3.4.
    Value block;
    scan_text(block, "1.2.3 1.2.3.4");
    const Value& three = *cell_at(series_of(block), 0);
    EXPECT_EQ(tuple_length(three), 3);
    EXPECT_EQ(three.p.bytes[3], 255);
    EXPECT_EQ(tuple_length(*cell_at(series_of(block), 1)), 4);
}

// Hours:minutes gives 12*3600+30*60 = 45000. PM adds twelve hours except at 12, and 12AM becomes
// hour 0. A fraction after two parts counts as seconds: 1:30.5 is 5400 s plus 500000000 ns. A
// leading minus negates both seconds and nanoseconds.
TEST_F(ScannerTest, Times) {
    check_table({
        {"12:30", "time:45000s"},
        {"12:30PM 1:30PM 12:30AM 1:30am", "time:45000s time:48600s time:1800s time:5400s"},
        {"1:2:3.25", "time:3723s250000000ns"},
        {"0:0:0.000000001", "time:0s1ns"},
        {"1:30.5", "time:5400s500000000ns"},
        {"100:00", "time:360000s"},
        {"1:", "time:3600s"},
        // The sign belongs to the whole time.
        {"-1:30 -0:30 -0:0:1.5", "time:-5400s time:-1800s time:-1s-500000000ns"},
        // Out-of-range parts saturate instead of wrapping.
        {"99999999999999999999:0 -99999999999999999999:0",
         "time:9223372036854775807s time:-9223372036854775807s"},
    });
}

// Five spellings, with dash or slash separators and month names in any case, must give the same
// day with no time and zone 0.
TEST_F(ScannerTest, Dates) {
    int64_t y2k = day(2000, 1, 1);
    Value block;
    scan_text(block, "1-Jan-2000 1/jan/2000 2000-1-1 2000/1-1 1-JAN/2000");
    Series* s = series_of(block);
    ASSERT_EQ(s->length, 5);
    for (int i = 0; i < 5; ++i) {
        const Value& d = *cell_at(s, i);
        EXPECT_EQ(d.type, TypeCode::Date) << i;
        EXPECT_EQ(d.p.date.day, y2k) << i;
        EXPECT_FALSE(has_time(d)) << i;
        EXPECT_EQ(d.extra, 0) << i;
    }
    // The zone is stored in minutes: +2:00 gives 120 and -5:30 gives -330. Z gives zone 0, which
    // prints no '@'. An out-of-range day or month carries over, so 29-feb-2001 becomes 1-Mar-2001.
    // A bad month name, or a missing day, leaves integers and words.
    check_table({
        {"1-Jan-2000/10:30+2:00", "date:2000-1-1/37800s@120"},
        {"2000-01-01T10:30Z", "date:2000-1-1/37800s"},
        {"2000-1-1/1:2:3.5-5:30", "date:2000-1-1/3723s500000000ns@-330"},
        {"5-may-1999 31-Dec-1969", "date:1999-5-5 date:1969-12-31"},
        {"29-feb-2001 2000-13-1", "date:2001-3-1 date:2001-1-1"},
        {"1-Foo-2000", "int:1 word:-Foo-2000"},
        {"1-January-2000", "date:0-1-1 word:uary-2000"},
        {"2000-1", "int:2000 int:-1"},
        {"2000-1/1", "int:2000 int:-1 word:/1"},
        {"2000-1-1Zx", "date:2000-1-1 word:x"},
        {"1-jan-2000t10:00", "date:2000-1-1 word:t10:00"},
    });
}

// Money is stored in units of 1/10000, so $1.23 gives 12300. The fifth decimal rounds half away
// from zero: $0.00005 gives 1 and $-0.00005 gives -1. Signs before and after the '$' combine, so
// -$-1 gives 10000. Overflow saturates. A '$' with no digits after it is a word.
TEST_F(ScannerTest, Money) {
    check_table({
        {"$1.23 $-0.5 $0 $+2", "money:12300 money:-5000 money:0 money:20000"},
        {"$0.00005 $0.00004 $-0.00005", "money:1 money:0 money:-1"},
        {"$1.5e2 $1e-4 $.5", "money:1500000 money:1 money:5000"},
        {"$ $abc -$ -$x", "word:$ word:$abc word:-$ word:-$x"},
        // A sign before the '$' is how negative money is written out, so it reads back.
        {"-$0.50 +$2 -$-1", "money:-5000 money:20000 money:10000"},
        {"$99999999999999999999", "money:9223372036854775807"},
        {"$1x", "money:10000 word:x"},
    });
}

// A colon followed by "//" makes a url. An '@' makes an email unless "://" follows, which makes a
// url.
TEST_F(ScannerTest, LetterTokens) {
    check_table({
        {"http://a.b/c?d=1 ftp://x", "url:\"http://a.b/c?d=1\" url:\"ftp://x\""},
        {"me@here.com a@b://c", "email:\"me@here.com\" url:\"a@b://c\""},
        {"abc-def? Hello", "word:abc-def? word:Hello"},
    });
    // A url may be at most 499 characters; a longer one falls to the word rules.
    std::string url = "h://" + std::string(495, 'u');
    EXPECT_EQ(scan(url), "url:\"" + url + "\"");
    EXPECT_EQ(scan(url + "u"), "path(word:h: word:" + std::string(496, 'u') + ")");
    // Words keep 510 characters; the rest of the token is dropped.
    EXPECT_EQ(scan(std::string(600, 'w') + " x"), "word:" + std::string(510, 'w') + " word:x");
}

// Prefix and suffix marks set the word kind, and a bare mark is a word. An empty path segment is
// skipped, so "a//b" has two parts and "a/" has one. A trailing ':' after '/' turns the whole
// value into a set-path. '(' ends a path and starts a paren.
TEST_F(ScannerTest, WordsAndPaths) {
    check_table({
        {"x: :x 'x /ref", "set-word:x get-word:x lit-word:x refinement:ref"},
        {"/_x / // /1", "refinement:_x word:/ word:// word:/1"},
        {"' : :: ::a 'a:", "word:' word:: set-word:: word:::a set-word:a"},
        {"/a: /a/b", "set-word:/a refinement:a/b"},
        {"a/b/1", "path(word:a word:b int:1)"},
        {"a/b: :a/b 'a/b",
         "set-path(word:a word:b) get-path(word:a word:b) lit-path(word:a word:b)"},
        {"a//b a/", "path(word:a word:b) path(word:a)"},
        {"a/:b a/'c a/-1 a/+ a/' a/:",
         "path(word:a get-word:b) path(word:a lit-word:c) "
         "path(word:a int:-1) path(word:a word:+) "
         "path(word:a word:') set-path(word:a)"},
        {"'/ :/", "lit-word:/ get-word:/"},
        {"a/b(c)", "path(word:a word:b) paren[word:c]"},
        {"ab,c? @x", "word:ab,c? word:@x"},
    });
}

// Words keep their spelling. Symbols differ by case, but fold_of matches for spellings that differ
// only in case. The lower-case word's symbol equals intern("foo").
TEST_F(ScannerTest, SpellingIsKeptAndInterned) {
    Value block;
    scan_text(block, "Foo foo FOO");
    Series* s = series_of(block);
    ASSERT_EQ(s->length, 3);
    EXPECT_STREQ(word_name(*cell_at(s, 0)), "Foo");
    EXPECT_NE(symbol_of(*cell_at(s, 0)), symbol_of(*cell_at(s, 1)));
    EXPECT_EQ(fold_of(*cell_at(s, 0)), fold_of(*cell_at(s, 2)));
    EXPECT_EQ(symbol_of(*cell_at(s, 1)), intern("foo"));
}

// A header word in either case, first in the text after blanks and comments and followed by a
// block, sends that block to the header and leaves only the rest in the block. Elsewhere, or not
// followed by a block, it is an ordinary word.
TEST_F(ScannerTest, HeaderRule) {
    Value header, block;
    scan_text(block, "TAVOK [title: \"x\"] print 1", &header);
    EXPECT_EQ(describe_cells(block, " "), "word:print int:1");
    EXPECT_EQ(describe(header), "block[set-word:title string:\"x\"]");

    scan_text(block, "; comment first\n tavok [] 5", &header);
    EXPECT_EQ(describe_cells(block, " "), "int:5");

    check_table({
        {"1 TAVOK []", "int:1 word:TAVOK block[]"},
        {"tavok: []", "set-word:tavok block[]"},
        {"tavok (x)", "word:tavok paren[word:x]"},
        {"tavok", "word:tavok"},
    });
    // Without a header the header value is none; the call must set it rather than keep the earlier
    // block.
    scan_text(block, "tavok 5", &header);
    EXPECT_TRUE(is_none(header));
}

// Cells a,b,c,[d],e: only c and e follow a newline and carry kFlagNewLine. The inner d does too,
// because the block's newline precedes it.
TEST_F(ScannerTest, LineBreakFlags) {
    Value block;
    scan_text(block, "a b\nc [\n d] ; x\n e");
    Series* s = series_of(block);
    EXPECT_TRUE(s->tail_newline);
    ASSERT_EQ(s->length, 5);
    EXPECT_EQ(cell_at(s, 0)->flags & kFlagNewLine, 0);
    EXPECT_EQ(cell_at(s, 1)->flags & kFlagNewLine, 0);
    EXPECT_NE(cell_at(s, 2)->flags & kFlagNewLine, 0);
    EXPECT_EQ(cell_at(s, 3)->flags & kFlagNewLine, 0);
    EXPECT_NE(cell_at(s, 4)->flags & kFlagNewLine, 0);
    Series* inner = series_of(*cell_at(s, 3));
    EXPECT_FALSE(inner->tail_newline);
    EXPECT_NE(cell_at(inner, 0)->flags & kFlagNewLine, 0);
    // The has-time flag of a date survives the line-break flag.
    scan_text(block, "\n1-1-2000/1:00");
    EXPECT_TRUE(has_time(*cell_at(series_of(block), 0)));
}

TEST_F(ScannerTest, TextEndsAtItsLengthOrAtNul) {
    // Every form cut short by the end of the range: nothing past it is read (the bytes
    // after the range would change the result if they were).
    const char* full =
        "\"abc\" {x} #\"a\" #{0A} 64#{QQ==} #[none] #FF0000 %f <t> $1 1.2.3 "
        "1:30 1-Jan-2000/1:00+1:00 a/b 'x http://y z@w ^(tab)";
    std::string text(full);
    // Each prefix of the text is scanned twice: once as its own string, and once as a view whose
    // bytes continue with digits, closers and a quote. Equal results show the scanner stops at the
    // view's end.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        std::string owned = text.substr(0, cut);
        std::string padded = owned + "9}]>\"";  // past the range
        Value a, b;
        scan_text(a, owned);
        scan_text(b, std::string_view(padded.data(), cut));
        EXPECT_EQ(describe_cells(a, " "), describe_cells(b, " ")) << "cut at " << cut;
    }
    // A NUL ends the text even inside a string or an open block, so "c" and "d" are never read.
    std::string with_nul("a \"b\0c\" d", 9);
    EXPECT_EQ(scan(with_nul), "word:a string:\"b\"");
    std::string nul_in_block("[a\0] b", 6);
    EXPECT_EQ(scan(nul_in_block), "block[word:a]");
}

TEST_F(ScannerTest, DeepNestingIsBoundedAndKeepsValues) {
    // 20000 nested blocks are scanned. The result must still hold two top-level values, with
    // "after" kept and "x" at the bottom. Between 1000 and 5000 levels must survive, so depth is
    // capped within that range.
    const int depth = 20000;
    std::string text(depth, '[');
    text += "x";
    text += std::string(depth, ']');
    text += " after";
    Value block;
    scan_text(block, text);
    Series* s = series_of(block);
    ASSERT_EQ(s->length, 2);
    EXPECT_EQ(describe(*cell_at(s, 1)), "word:after");
    // Walk down to the deepest block: the word is still there.
    const Value* v = cell_at(s, 0);
    int levels = 0;
    while (v->type == TypeCode::Block && series_of(*v)->length == 1) {
        v = cell_at(series_of(*v), 0);
        ++levels;
    }
    EXPECT_EQ(describe(*v), "word:x");
    EXPECT_GE(levels, 1000);
    EXPECT_LE(levels, 5000);
}

// scan_value reads one value per call and advances the cursor. A stray closer is consumed and
// reported as false; the next call then goes on. At the end it returns false with the cursor at
// end.
TEST_F(ScannerTest, ScanValueReadsOneAtATime) {
    const char* text = "  a [b] ) c";
    const char* end = text + std::strlen(text);
    const char* cursor = text;
    Value v;
    ASSERT_TRUE(scan_value(v, &cursor, end));
    EXPECT_EQ(describe(v), "word:a");
    ASSERT_TRUE(scan_value(v, &cursor, end));
    EXPECT_EQ(describe(v), "block[word:b]");
    EXPECT_FALSE(scan_value(v, &cursor, end));  // the ')' is consumed
    ASSERT_TRUE(scan_value(v, &cursor, end));
    EXPECT_EQ(describe(v), "word:c");
    EXPECT_FALSE(scan_value(v, &cursor, end));
    EXPECT_EQ(cursor, end);
}

TEST_F(ScannerTest, CharacterClasses) {
    // Blanks, quotes, brackets, parens, braces and ';' delimit tokens. '/', ':', '<', '@', '#',
    // '%', '$', form feed and vertical tab do not.
    for (unsigned char c : std::string("\t\n\r \"[](){};")) EXPECT_TRUE(is_delimiter(c)) << int(c);
    for (unsigned char c : std::string("/:'<>@,\f\v#%$")) EXPECT_FALSE(is_delimiter(c)) << int(c);
    // skip_blanks passes over comments as well as blanks, so it stops at the 'x' after the comment
    // line.
    const char* text = " \t; note\n\r x";
    const char* cursor = text;
    skip_blanks(&cursor, text + std::strlen(text));
    EXPECT_EQ(*cursor, 'x');
}
