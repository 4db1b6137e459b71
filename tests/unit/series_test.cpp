// Series natives called directly on values built with the constructors: index arithmetic
// at the edges (positions left past the tail by a shorter series, clamping, part counts),
// element access of the composite kinds, and the in-place changes.
#include "core/series.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/call.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/native_table.h"
#include "core/symbols.h"
#include "graphics/image.h"
#include "natives/series/series_natives.h"
#include "text/mold.h"

namespace {

// Starts the collector during namespace initialization, before any test runs, since these tests
// use no fixture.
const bool kCollectorReady = (gc_start(), true);

// Calls a handler the way argument collection does: the positional arguments, then per
// refinement of `spec` a flag cell and its argument cells, with the native's record
// current so that handlers find their refinements by name.
struct Call {
    FunctionRecord record{};
    // One entry per refinement: the count of argument words after it. Words before the first
    // refinement are positional and not counted.
    std::vector<int32_t> counts;
    std::vector<std::string> refinements;
    GcVector<Value> args;  // collected memory, so the collector sees the cells

    // Splits the spec on spaces and builds a spec block from it. For "series value /part range
    // /only /dup count", counts become 1, 0, 1. Every cell starts as none, so an unset refinement
    // reads as false with no arguments.
    explicit Call(const char* spec) {
        std::string text(spec), token;
        std::vector<std::string> tokens;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == ' ') {
                if (!token.empty()) tokens.push_back(token);
                token.clear();
            } else {
                token += text[i];
            }
        }
        // The record comes from a spec block, as a native's record does.
        Value block;
        make_block(block, static_cast<int64_t>(tokens.size()));
        for (const std::string& t : tokens) {
            Value word;
            if (t[0] == '/') {
                make_word(word, TypeCode::Refinement, t.substr(1));
                counts.push_back(0);
                refinements.push_back(t.substr(1));
            } else {
                make_word(word, TypeCode::Word, t);
                if (!counts.empty()) counts.back()++;
            }
            append_cell(series_of(block), word);
        }
        record.is_native = true;
        analyse_spec(&record, block);
        int cells = record.cell_count;
        args.resize(cells);
        for (Value& v : args) make_none(v);
    }

    Call& arg(int i, const Value& v) {
        args[i] = v;
        return *this;
    }
    // Gives refinement `name` with its argument cells.
    Call& with(const char* name, const Value& a = Value{}) {
        // Skips past each earlier refinement's flag and argument cells. With two positional
        // arguments, /dup's flag is at 2+2+1 = 5 and its count at 6.
        int p = record.arg_count;
        for (size_t j = 0; j < refinements.size(); ++j) {
            if (refinements[j] == name) {
                make_logic(args[p], true);
                // Only the first argument cell of the refinement is set.
                if (counts[j] > 0) args[p + 1] = a;
                return *this;
            }
            p += 1 + counts[j];
        }
        // An unknown name marks the test failed but leaves the cells untouched, so the run still
        // goes on.
        ADD_FAILURE() << "no refinement " << name;
        return *this;
    }
    // The same args are passed to every run, so earlier arg and with settings persist across runs.
    // Tests rely on this when they change only one argument. The previous current native is
    // restored afterwards.
    Value run(NativeHandler handler) {
        FunctionRecord* saved = g_current_native;
        g_current_native = &record;
        Value result;
        make_none(result);
        handler(result, args.data(), static_cast<int>(args.size()));
        g_current_native = saved;
        return result;
    }
};

// The id of the error a handler raises, or "" when it returns normally.
std::string error_of(Call& call, NativeHandler handler) {
    // TrapScope stays active only while the handler runs. The id is read from g_error once the
    // ScriptError is caught.
    TrapScope scope;
    try {
        call.run(handler);
    } catch (const ScriptError&) {
        return g_error.id;
    }
    return "";
}

Value str(const char* text) {
    Value v;
    make_string(v, text);
    return v;
}

Value integer(int64_t n) {
    Value v;
    make_integer(v, n);
    return v;
}

Value word(const char* name) {
    Value v;
    make_word(v, TypeCode::Word, name);
    return v;
}

// A block of words named by the characters of `names`.
Value words(const char* names) {
    Value b;
    make_block(b);
    for (const char* p = names; *p; ++p)
        append_cell(series_of(b), word(std::string(1, *p).c_str()));
    return b;
}

// Copies the value and sets slot to the index. The tests use this to place a position directly,
// even past the tail.
Value at(const Value& v, uint32_t index) {
    Value out = v;
    out.slot = index;
    return out;
}

// The visible content of a text or a block of one-letter words, from the value's index.
std::string content(const Value& v) {
    // Texts and binaries give their bytes from the index. Block cells give word names, nested
    // blocks and parens in brackets, and anything else as "?".
    if (is_text(v) || v.type == TypeCode::Binary) return std::string(text_from_index(v));
    std::string out;
    Series* s = series_of(v);
    for (int64_t i = index_of(v); i < s->length; ++i) {
        const Value& c = s->data.cells[i];
        if (c.type == TypeCode::Block || c.type == TypeCode::Paren)
            out += "[" + content(c) + "]";
        else if (is_any_word(c))
            out += word_name(c);
        else
            out += "?";
    }
    return out;
}

int64_t int_of(const Value& v) {
    // The type check is an EXPECT, so a non-integer is reported but its payload is still returned.
    EXPECT_EQ(v.type, TypeCode::Integer);
    return v.p.i;
}

// ---- navigation ---------------------------------------------------------------------

TEST(SeriesNavigation, ClampsSkipAndAtIntoTheSeries) {
    Value s = str("abcd");
    struct Case {
        NativeHandler handler;
        uint32_t from;
        int64_t n;
        uint32_t want;
    } cases[] = {
        {native_skip, 1, 2, 3},  {native_skip, 1, 9, 4},         {native_skip, 2, -1, 1},
        {native_skip, 1, -5, 0}, {native_skip, 0, INT64_MAX, 4}, {native_skip, 4, INT64_MIN, 0},
        {native_at, 3, 2, 1},    {native_at, 2, 0, 0},           {native_at, 2, -3, 0},
        {native_at, 0, 9, 4},    {native_at, 0, INT64_MIN, 0},
    };
    for (const Case& c : cases) {
        Call call("series offset");
        Value r = call.arg(0, at(s, c.from)).arg(1, integer(c.n)).run(c.handler);
        EXPECT_EQ(index_of(r), c.want) << "from " << c.from << " by " << c.n;
    }
}

TEST(SeriesNavigation, PositionLeftPastTheTailByAShorterSeries) {
    // `stale` was at index 3 when the series still had five elements.
    Value s = str("abcde");
    // Index 3 was valid for five characters. After four are removed, the length is 1 and the index
    // is past the tail.
    Value stale = at(s, 3);
    remove_range(series_of(s), 0, 4);  // the series is now "e"

    Call one("value");
    one.arg(0, stale);
    // next keeps 3 and back gives 2. tail gives the real tail at 1, and length? gives 0, not a
    // negative count. empty? looks at the series, which is not empty. first raises past-end, while
    // second, last and pick give none.
    EXPECT_EQ(index_of(one.run(native_next)), 3u);  // no step further beyond the tail
    EXPECT_EQ(index_of(one.run(native_back)), 2u);
    EXPECT_EQ(index_of(one.run(native_tail)), 1u);
    EXPECT_EQ(int_of(one.run(native_length_q)), 0);
    EXPECT_TRUE(is_true(one.run(native_tail_q)));
    EXPECT_FALSE(is_true(one.run(native_empty_q)));  // the series itself holds "e"
    EXPECT_TRUE(is_none(one.run(native_second)));
    EXPECT_TRUE(is_none(one.run(native_last)));
    EXPECT_EQ(error_of(one, native_first), "past-end");

    Call pick("series index");
    EXPECT_TRUE(is_none(pick.arg(0, stale).arg(1, integer(1)).run(native_pick)));

    // Insertion at such a position lands at the tail; removal there does nothing.
    Call insert("series value /part range /only /dup count");
    // Inserting at the stale index appends, so "e" becomes "exy". The returned index is 3, just
    // after the inserted text.
    Value r = insert.arg(0, stale).arg(1, str("xy")).run(native_insert);
    EXPECT_EQ(std::string(text_from_index(at(s, 0))), "exy");
    EXPECT_EQ(index_of(r), 3u);
    Call remove("series /part range");
    remove.arg(0, at(s, 7)).run(native_remove);
    Call clear("series");
    clear.arg(0, at(s, 7)).run(native_clear);
    EXPECT_EQ(content(s), "exy");
}

TEST(SeriesNavigation, PathsDoNotNavigate) {
    Value path = words("abc");
    path.type = TypeCode::Path;
    // Paths are not moved by next or tail. index? is one-based, so index 0 reads as 1.
    Call one("value");
    one.arg(0, path);
    EXPECT_EQ(index_of(one.run(native_next)), 0u);
    EXPECT_EQ(index_of(one.run(native_tail)), 0u);
    EXPECT_EQ(int_of(one.run(native_index_q)), 1);
}

// ---- element access -----------------------------------------------------------------

TEST(SeriesAccess, PartsOfTheImmediateKinds) {
    Value tuple, pair, time, date;
    make_tuple(tuple, 1, 2, 3, 255);
    make_pair(pair, 3, -4);
    // 5445 s is 1 h 30 min 45 s, so the parts are 1, 30 and the decimal 45.5.
    make_time(time, 5445, 500000000);        // 1:30:45.5
    make_date(date, 10988, 0, 0, 0, false);  // 1-Feb-2000
    Call pick("series index");
    auto picked = [&](const Value& v, int64_t n) {
        return pick.arg(0, v).arg(1, integer(n)).run(native_pick);
    };
    // The built tuple has length 3, so part 4 is none and last and length? give 3 and 3. A pair
    // has two parts.
    EXPECT_EQ(int_of(picked(tuple, 3)), 3);
    EXPECT_TRUE(is_none(picked(tuple, 4)));
    EXPECT_EQ(int_of(picked(pair, 2)), -4);
    EXPECT_TRUE(is_none(picked(pair, 3)));
    EXPECT_EQ(int_of(picked(time, 1)), 1);
    EXPECT_EQ(int_of(picked(time, 2)), 30);
    EXPECT_DOUBLE_EQ(picked(time, 3).p.d, 45.5);
    EXPECT_EQ(int_of(picked(date, 1)), 2000);
    EXPECT_EQ(int_of(picked(date, 2)), 2);
    EXPECT_EQ(int_of(picked(date, 3)), 1);

    // Immediate values do not change in place: poke answers like pick.
    Call poke("series index value");
    // Poking part 2 with 9 returns the current part, 2, and leaves the tuple as it was.
    Value r = poke.arg(0, tuple).arg(1, integer(2)).arg(2, integer(9)).run(native_poke);
    EXPECT_EQ(int_of(r), 2);

    Call last("value");
    EXPECT_EQ(int_of(last.arg(0, tuple).run(native_last)), 3);
    EXPECT_EQ(int_of(last.run(native_length_q)), 3);
}

TEST(SeriesAccess, PickPositionsAndLogicIndexes) {
    Value b = words("abc");
    Call pick("series index");
    pick.arg(0, at(b, 1));
    struct Case {
        Value index;
        const char* want;  // nullptr for none
    } cases[] = {{integer(1), "b"},     {integer(2), "c"},      {integer(3), nullptr},
                 {integer(0), nullptr}, {integer(-1), nullptr}, {Value{}, nullptr}};
    // The logic case is set after the table because Value has no inline logic constructor. The
    // table expects false to pick the second element from the position, "c".
    make_logic(cases[5].index, false);
    cases[5].want = "c";
    for (const Case& c : cases) {
        Value r = pick.arg(1, c.index).run(native_pick);
        if (c.want)
            EXPECT_STREQ(word_name(r), c.want);
        else
            EXPECT_TRUE(is_none(r));
    }
}

TEST(SeriesAccess, ImagesReadAndWritePixelsFromTheFirstOne) {
    ImageBuffer* buffer = gc_new<ImageBuffer>();
    buffer->width = 2;
    buffer->height = 2;
    // A 2x2 image with four bytes per pixel needs 16 bytes, zeroed here.
    buffer->pixels = static_cast<uint8_t*>(gc_alloc_atomic(16));
    std::memset(buffer->pixels, 0, 16);
    Value image;
    clear_cell(image);
    image.type = TypeCode::Image;
    image.p.ptr.image = buffer;

    Value red;
    make_tuple(red, 255, 0, 0, 255);  // three components: the alpha byte becomes 0
    Call poke("series index value");
    // Poke index 4 from position 3 writes pixel 3, at bytes 12..15. Pixel indexes count from the
    // first pixel, not from the position.
    poke.arg(0, at(image, 3)).arg(1, integer(4)).arg(2, red).run(native_poke);
    EXPECT_EQ(std::memcmp(buffer->pixels + 12, "\xff\0\0\0", 4), 0);

    Call pick("series index");
    Value px = pick.arg(0, at(image, 3)).arg(1, integer(4)).run(native_pick);
    EXPECT_EQ(tuple_length(px), 4);
    EXPECT_EQ(px.p.bytes[0], 255);
    // There are four pixels, so index 5 gives none.
    EXPECT_TRUE(is_none(pick.arg(1, integer(5)).run(native_pick)));

    Call one("value");
    one.arg(0, at(image, 3));
    // length? counts all four pixels at any index, and next from 3 gives 4, where tail? holds.
    // first from position 3 reads pixel 3, the one just written.
    EXPECT_EQ(int_of(one.run(native_length_q)), 4);  // the whole image, whatever the index
    EXPECT_EQ(index_of(one.run(native_next)), 4u);
    EXPECT_TRUE(is_true(one.arg(0, at(image, 4)).run(native_tail_q)));
    EXPECT_EQ(one.arg(0, at(image, 3)).run(native_first).p.bytes[0], 255);
}

TEST(SeriesAccess, PokeStoresBytesAndRejectsOtherValues) {
    Value bin;
    make_binary(bin, "\x01\x02\x03", 3);
    Call poke("series index value");
    // Position 1 with index 2 is byte 2. Only the low byte of 0x1ff is stored, but the value is
    // returned as given.
    Value r = poke.arg(0, at(bin, 1)).arg(1, integer(2)).arg(2, integer(0x1ff)).run(native_poke);
    EXPECT_EQ(int_of(r), 0x1ff);
    EXPECT_EQ(series_of(bin)->data.bytes[2], 0xff);
    EXPECT_TRUE(is_none(poke.arg(1, integer(3)).run(native_poke)));  // past the end

    Value s = str("abc");
    poke.arg(0, s).arg(1, integer(1)).arg(2, words("x"));
    // A block cannot go into a string: the error is invalid-arg and the string is left unchanged.
    EXPECT_EQ(error_of(poke, native_poke), "invalid-arg");
    EXPECT_EQ(content(s), "abc");
}

// ---- modification -----------------------------------------------------------------

TEST(SeriesModify, InsertingABlockIntoItselfSplicesWhatItHeld) {
    Value b = words("ab");
    Call insert("series value /part range /only /dup count");
    // "ab" is inserted twice at index 1 of itself: a + abab + b. The result sits after the
    // inserted four, at 1+4 = 5, so what is inserted is what the block held before the call.
    Value r = insert.arg(0, at(b, 1)).arg(1, b).with("dup", integer(2)).run(native_insert);
    EXPECT_EQ(content(at(b, 0)), "aababb");
    EXPECT_EQ(index_of(r), 5u);

    Call only("series value /part range /only /dup count");
    // /only inserts the block as one nested cell at the head.
    only.arg(0, b).arg(1, words("xy")).with("only").run(native_insert);
    EXPECT_EQ(content(b), "[xy]aababb");
}

TEST(SeriesModify, ChangeRemovesThePartOncePerRepetition) {
    struct Case {
        const char* block;
        int64_t part;  // -1: no /part
        int64_t dup;   // 0: no /dup
        const char* value;
        const char* want;
        uint32_t index;
    } cases[] = {
        {"abcd", -1, 0, "xy", "xybcd", 2}, {"abcd", 2, 0, "x", "xcd", 1},
        {"abcd", -1, 2, "x", "xxcd", 2},   {"abcd", 1, 3, "xy", "xyxyxyd", 6},
        {"ab", 5, 2, "x", "xx", 2},        {"abcd", 0, 0, "x", "xabcd", 1},
        {"abc", -1, 0, "", "bc", 0},
    };
    for (const Case& c : cases) {
        Value b = words(c.block);
        Call change("series value /part range /only /dup count");
        change.arg(0, b).arg(1, words(c.value));
        if (c.part >= 0) change.with("part", integer(c.part));
        if (c.dup) change.with("dup", integer(c.dup));
        Value r = change.run(native_change);
        EXPECT_EQ(content(b), c.want) << c.block << " " << c.value;
        EXPECT_EQ(index_of(r), c.index) << c.block << " " << c.value;
    }
}

TEST(SeriesModify, PartCountsFromIntegersAndPositions) {
    Value s = str("abcdefgh");
    Value other = at(str("xyz"), 1);
    struct Case {
        Value range;
        const char* want;
    } cases[] = {
        {at(s, 5), "cde"},  // a position in the same series counts up to it
        {at(s, 1), ""},     // a position before the target counts nothing
        {other, "cd"},      // another series counts what it holds from its index
        {integer(-2), ""}, {integer(99), "cdefgh"},
    };
    for (const Case& c : cases) {
        Call copy("value /part range /deep");
        Value r = copy.arg(0, at(s, 2)).with("part", c.range).run(native_copy);
        EXPECT_EQ(content(r), c.want);
        EXPECT_EQ(index_of(r), 0u);
    }
}

TEST(SeriesModify, CopyDeepIsIndependentAndStopsOnCycles) {
    Value inner = words("a");
    Value middle, outer;
    make_block(middle);
    append_cell(series_of(middle), inner);
    make_block(outer);
    append_cell(series_of(outer), middle);
    append_cell(series_of(outer), middle);  // shared twice: copied twice, not a cycle

    Call copy("value /part range /deep");
    Value r = copy.arg(0, outer).with("deep").run(native_copy);
    // The shared middle block is copied separately at each place. Appending z to the second copy
    // changes neither the first copy nor the source.
    Value copied_inner = *cell_at(series_of(*cell_at(series_of(r), 1)), 0);
    append_cell(series_of(copied_inner), word("z"));
    EXPECT_EQ(content(outer), "[[a]][[a]]");
    EXPECT_EQ(content(r), "[[a]][[az]]");

    append_cell(series_of(inner), outer);  // now outer contains itself, two levels down
    // /deep is still set from the earlier run, so this copy meets the cycle and raises
    // invalid-arg.
    EXPECT_EQ(error_of(copy, native_copy), "invalid-arg");
}

TEST(SeriesModify, ReverseHonoursPartAndPosition) {
    struct Case {
        uint32_t from;
        int64_t part;  // -1: to the end
        const char* want;
    } cases[] = {{0, -1, "dcba"}, {1, -1, "adcb"}, {0, 2, "bacd"}, {1, 9, "adcb"}, {3, -5, "abcd"}};
    for (const Case& c : cases) {
        Value s = str("abcd");
        Call reverse("value /part range");
        reverse.arg(0, at(s, c.from));
        if (c.part != -1) reverse.with("part", integer(c.part));
        reverse.run(native_reverse);
        EXPECT_EQ(content(s), c.want);
    }
}

TEST(SeriesModify, BinariesTakeBytesAndStayAtTheInsertionPoint) {
    Value bin;
    make_binary(bin, "\0", 1);
    Call insert("series value /part range /only /dup count");
    // Unlike blocks and strings, an insert into a binary returns the insertion point, index 0. The
    // text's bytes go before the existing zero byte.
    Value r = insert.arg(0, bin).arg(1, str("A")).run(native_insert);
    EXPECT_EQ(index_of(r), 0u);
    EXPECT_EQ(std::string(text_from_index(bin)), std::string("A\0", 2));

    Call change("series value /part range /only /dup count");
    // /part 2 replaces both bytes with "xyz", and the result sits after them at 3.
    r = change.arg(0, bin).arg(1, str("xyz")).with("part", integer(2)).run(native_change);
    EXPECT_EQ(std::string(text_from_index(bin)), "xyz");
    EXPECT_EQ(index_of(r), 3u);
}

TEST(SeriesModify, ParensLoseElementsLikeBlocks) {
    Value p = words("abc");
    p.type = TypeCode::Paren;
    Call remove("series /part range");
    // remove at the head drops 'a'. clear from position 1 then drops everything after 'b'.
    remove.arg(0, p).run(native_remove);
    EXPECT_EQ(content(p), "bc");
    Call clear("series");
    clear.arg(0, at(p, 1)).run(native_clear);
    EXPECT_EQ(content(p), "b");
}

TEST(SeriesModify, AppendingOneAtATimeGrowsGeometrically) {
    Value b, s;
    make_block(b);
    make_string(s, "");
    Value x = word("x"), c;
    make_char(c, 'c');
    Call append_block("series value"), append_text("series value");
    append_block.arg(0, b).arg(1, x);
    append_text.arg(0, s).arg(1, c);
    // Each of the 200000 runs appends one cell and one character. Capacity may reach at most twice
    // the length, and the byte at the string's length must stay zero.
    for (int i = 0; i < 200000; ++i) {
        append_block.run(native_append);
        append_text.run(native_append);
    }
    EXPECT_EQ(series_of(b)->length, 200000);
    EXPECT_LE(series_of(b)->capacity, 2 * 200000);
    EXPECT_EQ(series_of(s)->length, 200000);
    EXPECT_EQ(series_of(s)->data.bytes[200000], 0);  // text keeps its terminator
}

TEST(SeriesModify, HugeRepetitionsRaiseInsteadOfExhaustingMemory) {
    Call insert("series value /part range /only /dup count");
    // INT64_MAX/2 copies of two bytes are asked for. The call must raise out-of-range rather than
    // try to allocate.
    insert.arg(0, str("")).arg(1, str("ab")).with("dup", integer(INT64_MAX / 2));
    EXPECT_EQ(error_of(insert, native_insert), "out-of-range");
}

TEST(SeriesModify, KeepOutsideCollectOnlyAnswersItsValue) {
    Call keep("value /only");
    // Outside a collect, keep only returns its argument.
    Value r = keep.arg(0, integer(5)).run(native_keep);
    EXPECT_EQ(int_of(r), 5);
}

TEST(SeriesModify, NewLineMarksCellsAtTheirPositions) {
    Value b = words("abcdef");
    Call mark("block value /all /skip size");
    Value yes;
    make_logic(yes, true);
    // From position 1 with /skip 2, the flag goes on every second cell: b, d and f. Each position
    // is then read back with new-line? to get "010101".
    mark.arg(0, at(b, 1)).arg(1, yes).with("skip", integer(2)).run(native_new_line);
    std::string marks;
    Call test("block");
    for (uint32_t i = 0; i < 6; ++i)
        marks += is_true(test.arg(0, at(b, i)).run(native_new_line_q)) ? '1' : '0';
    EXPECT_EQ(marks, "010101");
}

}  // namespace
