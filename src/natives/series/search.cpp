// Searching series: find and select. A search walks candidate positions in one direction
// and asks, at each, whether the value matches there and how many elements the match
// covers. Plain forward searches of texts and binaries take a fast byte search instead
// of that walk; both give the same position.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/call.h"
#include "core/context.h"
#include "core/image_state.h"
#include "core/series.h"
#include "core/symbols.h"
#include "natives/series/block_index.h"
#include "natives/series/byte_search.h"
#include "natives/series/matching.h"
#include "natives/series/series_natives.h"
#include "natives/series/series_util.h"
#include "natives/series/sets.h"

namespace {

struct FindOptions {
    bool has_part = false;
    Value part;
    bool only = false;
    bool case_sensitive = false;
    bool any = false;
    uint8_t run_wild = '*';  // matches any run of characters, possibly empty
    uint8_t one_wild = '?';  // matches exactly one character
    int64_t skip = 1;
    bool match = false;
    bool tail = false;
    bool last = false;
    bool reverse = false;
};

// Refinements are read by name: select shares the reader and lacks the last four. Their
// flag positions are found once per native record (find runs in tight loops).
enum FindRefinement {
    kPart,
    kOnly,
    kCase,
    kAny,
    kWith,
    kSkip,
    kMatch,
    kTail,
    kLast,
    kReverse,
    kFindRefinements
};

struct FlagLayout {
    const FunctionRecord* record = nullptr;
    uint32_t serial = 0;
    bool filled = false;
    int flag[kFindRefinements];
    int present[kFindRefinements];  // the flags that exist, for a quick look at them all
    int present_count = 0;
};

// One layout per record (find and select, and copies of them under other names), so
// that a loop calling both keeps both.
const FlagLayout& flag_layout() {
    static const char* const kNames[kFindRefinements] = {
        "part", "only", "case", "any", "with", "skip", "match", "tail", "last", "reverse"};
    static FlagLayout layouts[4];
    static int next = 0;
    IMAGE_STATIC_FRESH(layouts);  // a cache
    IMAGE_STATIC_FRESH(next);
    const FunctionRecord* f = g_current_native;
    if (kFastPaths)
        for (const FlagLayout& known : layouts)
            if (known.filled && known.record == f && (!f || known.serial == f->serial))
                return known;
    FlagLayout& layout = layouts[next];
    next = (next + 1) % 4;
    layout.record = f;
    layout.serial = f ? f->serial : 0;
    layout.filled = true;
    layout.present_count = 0;
    for (int k = 0; k < kFindRefinements; ++k) {
        layout.flag[k] = refinement_slot(kNames[k]);
        if (layout.flag[k] >= 0) layout.present[layout.present_count++] = layout.flag[k];
    }
    return layout;
}

FindOptions read_options(const Value* args) {
    const FlagLayout& layout = flag_layout();
    FindOptions o;
    // Most calls give no refinement: every flag is none, and the options are the defaults.
    bool any_set = false;
    for (int i = 0; i < layout.present_count; ++i)
        any_set |= args[layout.present[i]].type != TypeCode::None;
    if (!any_set) return o;
    unsigned given_bits = 0;  // refinements given, one bit each
    for (int k = 0; k < kFindRefinements; ++k) {
        int p = layout.flag[k];
        if (p >= 0 && is_true(args[p])) given_bits |= 1u << k;
    }
    // The argument cell after refinement k's flag, or null when k was not given.
    auto given = [&](int k) -> const Value* {
        return given_bits >> k & 1 ? args + layout.flag[k] + 1 : nullptr;
    };
    if (const Value* arg = given(kPart)) {
        o.has_part = true;
        o.part = *arg;
    }
    o.only = given(kOnly);
    o.case_sensitive = given(kCase);
    o.any = given(kAny);
    if (const Value* arg = given(kWith)) {
        if (is_text(*arg)) {
            std::string_view w = text_from_index(*arg);
            if (w.size() >= 1) o.run_wild = static_cast<uint8_t>(w[0]);
            if (w.size() >= 2) o.one_wild = static_cast<uint8_t>(w[1]);
        } else if (arg->type == TypeCode::Char) {
            o.run_wild = static_cast<uint8_t>(arg->p.i);
        }
    }
    if (const Value* arg = given(kSkip)) {
        int64_t size = 1;
        if (whole_number(*arg, &size) && size > 1) o.skip = size;
    }
    o.match = given(kMatch);
    o.tail = given(kTail);
    o.last = given(kLast);
    o.reverse = given(kReverse);
    return o;
}

// What a search looks for, settled once before the walk.
enum class Pattern {
    Cells,     // a block series: `count` cells compared one by one
    Bytes,     // a text or binary series: `count` bytes compared as a run
    Bitset,    // one byte whose bit is set
    OneChar,   // one character of a text compared with a value by the search equality
    Wildcard,  // /any: a pattern with run and single wildcards
    Nothing,   // can never match
};

// It lives only during one find, so it points at the value and options it was planned from.
struct Search {
    Pattern kind = Pattern::Nothing;
    const Value* cells = nullptr;    // Cells: the value's elements, or null for the value itself
    const uint8_t* bytes = nullptr;  // Bytes/Wildcard: the run, or null for `single`
    uint8_t single = 0;
    int64_t count = 1;             // elements a match covers (Wildcard: pattern length)
    bool fold = false;             // Bytes/Wildcard: letter case ignored
    const Value* value = nullptr;  // Bitset, OneChar, Cells
    const FindOptions* options = nullptr;
};

inline const uint8_t* needle(const Search& s) {
    return s.bytes ? s.bytes : &s.single;
}

inline const Value* elements(const Search& s) {
    return s.cells ? s.cells : s.value;
}

inline bool is_searchable(const Value& v) {
    return is_text(v) || v.type == TypeCode::Binary || is_block_or_paren(v);
}

// A value searched for as a run of characters: texts (tags keep their brackets in their
// form, so a tag is searched for as one element) and binaries.
inline bool is_byte_run(const Value& v) {
    return (is_text(v) && v.type != TypeCode::Tag) || v.type == TypeCode::Binary;
}

Search plan_search(const Value& series, const Value& value, const FindOptions& o) {
    Search s;
    s.options = &o;
    s.value = &value;
    if (is_block_or_paren(series)) {
        s.kind = Pattern::Cells;
        if (value.type == TypeCode::Block && !o.only) {
            s.cells = cells_at_index(value);
            s.count = length_from_index(value);
        } else {
            s.count = 1;  // the value itself, see elements()
        }
        return s;
    }
    bool binary = series.type == TypeCode::Binary;
    if (value.type == TypeCode::Bitset) {
        s.kind = Pattern::Bitset;
        return s;
    }
    if (is_byte_run(value)) {
        s.bytes = bytes_at_index(value);
        s.count = length_from_index(value);
        // A binary is bytes: its searches always respect letter case.
        s.fold = !o.case_sensitive && !binary;
        s.kind = o.any && !binary && is_text(value) ? Pattern::Wildcard : Pattern::Bytes;
        return s;
    }
    if (binary) {
        // One byte: a char's code or an integer from 0 to 255.
        int64_t b = -1;
        if (value.type == TypeCode::Char) b = value.p.i;
        if (value.type == TypeCode::Integer && value.p.i >= 0 && value.p.i <= 255) b = value.p.i;
        if (b < 0) return s;
        s.kind = Pattern::Bytes;
        s.single = static_cast<uint8_t>(b);
        s.count = 1;
        return s;
    }
    if (value.type == TypeCode::Char) {
        // A char against the characters of a text is a one-byte run: without /case both
        // sides fold as the search equality folds two chars (on the char's low byte).
        if (o.case_sensitive && (value.p.i < 0 || value.p.i > 255)) return s;
        s.kind = Pattern::Bytes;
        s.single = static_cast<uint8_t>(value.p.i);
        s.fold = !o.case_sensitive;
        return s;
    }
    s.kind = Pattern::OneChar;
    return s;
}

// Wildcard match of the pattern against text[pos, end): the count of characters the match
// consumes, or -1. A run wildcard that meets a mismatch takes one more character and the
// pattern resumes after it.
int64_t wildcard_length(const Search& s, const uint8_t* text, int64_t pos, int64_t end) {
    const uint8_t* pat = s.bytes;
    int64_t plen = s.count;
    uint8_t run = s.options->run_wild;
    uint8_t one = s.options->one_wild;
    int64_t ti = pos, pi = 0;
    int64_t star_p = -1, star_t = 0;
    while (pi < plen) {
        uint8_t pc = pat[pi];
        if (pc == run) {
            star_p = pi++;
            star_t = ti;
            continue;
        }
        if (ti >= end) return -1;  // text ran out with a character still wanted
        bool ok = pc == one || pc == text[ti] || (s.fold && fold_ascii(pc) == fold_ascii(text[ti]));
        if (ok) {
            ++pi;
            ++ti;
            continue;
        }
        if (star_p < 0) return -1;
        ti = ++star_t;
        pi = star_p + 1;
    }
    return ti - pos;
}

// Length of the match at `pos` in `series`, or -1. `end` bounds what a match may cover.
int64_t match_at(const Search& s, const Value& series, int64_t pos, int64_t end) {
    Series* data = series_of(series);
    switch (s.kind) {
        case Pattern::Cells: {
            if (pos + s.count > end) return -1;
            const Value* at = data->data.cells + pos;
            const Value* want = elements(s);
            bool cased = s.options->case_sensitive;
            for (int64_t k = 0; k < s.count; ++k)
                if (!search_equal_inline(at[k], want[k], cased)) return -1;
            return s.count;
        }
        case Pattern::Bytes: {
            if (pos + s.count > end) return -1;
            const uint8_t* at = data->data.bytes + pos;
            const uint8_t* want = needle(s);
            if (!s.fold) return std::memcmp(at, want, s.count) == 0 ? s.count : -1;
            for (int64_t k = 0; k < s.count; ++k)
                if (fold_ascii(at[k]) != fold_ascii(want[k])) return -1;
            return s.count;
        }
        case Pattern::Bitset:
            if (pos + 1 > end) return -1;
            return bitset_has(*s.value, data->data.bytes[pos]) ? 1 : -1;
        case Pattern::OneChar: {
            if (pos + 1 > end) return -1;
            Value c;
            make_char(c, data->data.bytes[pos]);
            return search_equal(c, *s.value, s.options->case_sensitive) ? 1 : -1;
        }
        case Pattern::Wildcard:
            return wildcard_length(s, data->data.bytes, pos, end);
        case Pattern::Nothing:
            return -1;
    }
    return -1;
}

// The first byte from `from` below `end` whose bit is set in the bitset, or -1.
int64_t bitset_search(const Value& bitset, const uint8_t* base, int64_t from, int64_t end) {
    uint8_t bits[32] = {};  // bytes past the bitset's data are clear bits
    const Series* set = series_of(bitset);
    std::memcpy(bits, set->data.bytes, std::clamp<int64_t>(set->length, 0, 32));
    for (int64_t i = from; i < end; ++i)
        if (bits[base[i] >> 3] >> (base[i] & 7) & 1) return i;
    return -1;
}

struct Found {
    int64_t position = -1;
    int64_t length = 0;
};

// The whole search: the candidate positions form a progression with step /skip; forward
// searches walk it up from the index, /reverse down from before the index, and /last
// walks the same positions from the other end.
Found find_in(const Value& series, const Value& value, const FindOptions& o) {
    Found found;
    Search s = plan_search(series, value, o);
    if (s.kind == Pattern::Nothing) return found;
    int64_t length = series_of(series)->length;
    int64_t index = std::min<int64_t>(position_of(series), length);
    bool wildcard = s.kind == Pattern::Wildcard;
    int64_t width = wildcard ? 0 : s.count;  // what a candidate needs room for
    int64_t step = o.skip;

    int64_t lo, hi, end;
    if (!o.reverse) {
        int64_t span = o.has_part ? part_count(series, o.part) : length - index;
        end = index + span;
        if (span < width) return found;
        lo = index;
        hi = index + (span - width) / step * step;
    } else {
        // Backward from the index: a match ends at or before it.
        end = index;
        int64_t back = std::max<int64_t>(width, 1);
        if (wildcard) back = 0;
        hi = index - (step == 1 ? back : (back + step - 1) / step * step);
        if (hi < 0) return found;
        lo = hi % step;
    }

    bool ascending = !o.reverse;
    if (o.last) ascending = !ascending;

    // The plain forward walk over a block for one value: its index, when it has one, or
    // else the walk without the general matcher.
    if (ascending && !o.reverse && !o.match && !o.has_part && s.kind == Pattern::Cells &&
        !s.cells && s.count == 1) {
        int64_t p;
        if (indexed_find(series_of(series), lo, step, value, o.case_sensitive, &p)) {
            if (p >= 0) found = {p, 1};
            return found;
        }
        if (kFastPaths) {
            const Value* cells = series_of(series)->data.cells;
            for (p = lo; p <= hi; p += step)
                if (search_equal_inline(cells[p], value, o.case_sensitive)) return {p, 1};
            return found;
        }
    }

    // The plain forward walk over a text or binary: a byte scan finds the same position.
    if (ascending && step == 1 && !o.match) {
        const uint8_t* bytes = series_of(series)->data.bytes;
        if (s.kind == Pattern::Bytes) {
            int64_t p = byte_search(bytes + lo, hi + width - lo, needle(s), s.count, s.fold);
            if (p >= 0) found = {lo + p, s.count};
            return found;
        }
        if (s.kind == Pattern::Bitset) {
            int64_t p = bitset_search(*s.value, bytes, lo, hi + 1);
            if (p >= 0) found = {p, 1};
            return found;
        }
    }

    int64_t first = ascending ? lo : hi;
    int64_t delta = ascending ? step : -step;
    for (int64_t p = first; p >= lo && p <= hi; p += delta) {
        int64_t n = match_at(s, series, p, end);
        if (n >= 0) return {p, n};
        if (o.match) break;  // only the first candidate is tried
    }
    return found;
}

// find and select of one value in a block, with no refinement: the position find_in's
// plain forward walk gives (the block's index, or a scan), without planning the search.
// Answers false when the search is not of that kind.
bool plain_block_search(const Value& series, const Value& value, const Value* args,
                        int64_t* position) {
    if (!kFastPaths || !is_block_or_paren(series) || value.type == TypeCode::Block ||
        !no_refinement_given(args))
        return false;
    Series* s = series_of(series);
    int64_t from = std::min<int64_t>(position_of(series), s->length);
    if (indexed_find(s, from, 1, value, false, position)) return true;
    const Value* cells = s->data.cells;
    for (int64_t p = from; p < s->length; ++p) {
        if (search_equal_inline(cells[p], value, false)) {
            *position = p;
            return true;
        }
    }
    *position = -1;
    return true;
}

}  // namespace

void native_find(Value& result, Value* args, int) {
    const Value& series = args[0];
    const Value& value = args[1];
    int64_t found;
    if (plain_block_search(series, value, args, &found)) {
        if (found >= 0) at_index(result, series, found);
        return;
    }
    if (!is_searchable(series)) return;  // result stays none
    FindOptions o = read_options(args);
    Found f = find_in(series, value, o);
    if (f.position < 0) return;
    int64_t at = f.position + (o.tail || o.match ? f.length : 0);
    at_index(result, series, at);
}

void native_select(Value& result, Value* args, int) {
    const Value& series = args[0];
    const Value& value = args[1];
    if (series.type == TypeCode::Object) {
        Context* ctx = series.p.ptr.context;
        Value* slot = ctx && is_any_word(value) ? find_slot_fold(ctx, fold_of(value)) : nullptr;
        if (slot) result = *slot;
        return;
    }
    int64_t found;
    if (plain_block_search(series, value, args, &found)) {
        Series* s = series_of(series);
        if (found >= 0 && found + 1 < s->length) result = s->data.cells[found + 1];
        return;
    }
    if (!is_searchable(series)) return;
    FindOptions o = read_options(args);
    o.match = o.tail = o.last = o.reverse = false;
    Found f = find_in(series, value, o);
    if (f.position < 0) return;
    int64_t at = f.position + f.length;
    Series* s = series_of(series);
    if (at >= s->length) return;
    if (s->kind == SeriesKind::Cells)
        result = s->data.cells[at];
    else if (series.type == TypeCode::Binary)
        make_integer(result, s->data.bytes[at]);
    else
        make_char(result, s->data.bytes[at]);
}
