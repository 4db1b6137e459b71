// The parse dialect: a backtracking matcher that walks a rules block over a string,
// binary or block input, and the splitting forms of `parse/all` with a delimiter.
//
// The matcher keeps one input position (counted from the input's index) and one rule
// position. Every element leaves the rule position just past itself, whether it matched
// or not, and a failing element leaves the input position where it found it.
#include <cstring>
#include <iterator>
#include <string_view>

#include "core/call.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/series.h"
#include "core/symbols.h"
#include "natives/parse/parse_input.h"
#include "natives/parse/parse_natives.h"
#include "scalar/compare.h"

namespace {

// ---- rule keywords -------------------------------------------------------------------

enum class Keyword : uint8_t {
    Other,
    Bar,
    End,
    None,
    Skip,
    Some,
    Any,
    Opt,
    To,
    Thru,
    Copy,
    Set,
    Not,
    And,
    Into,
};

// Folded symbol id -> keyword, so recognising a rule word is one table read.
struct KeywordTable {
    Keyword* by_fold = nullptr;
    uint32_t size = 0;
    uint32_t bar_fold = 0;  // `|`, tested before every element of a sequence

    KeywordTable() {
        static const struct {
            const char* name;
            Keyword keyword;
        } kNames[] = {
            {"|", Keyword::Bar},     {"end", Keyword::End},   {"none", Keyword::None},
            {"skip", Keyword::Skip}, {"some", Keyword::Some}, {"any", Keyword::Any},
            {"opt", Keyword::Opt},   {"to", Keyword::To},     {"thru", Keyword::Thru},
            {"copy", Keyword::Copy}, {"set", Keyword::Set},   {"not", Keyword::Not},
            {"and", Keyword::And},   {"into", Keyword::Into},
        };
        uint32_t folds[std::size(kNames)];
        for (size_t i = 0; i < std::size(kNames); ++i) {
            folds[i] = fold_of_symbol(intern(kNames[i].name));
            if (folds[i] >= size) size = folds[i] + 1;
        }
        by_fold = new Keyword[size]();  // Keyword::Other
        bar_fold = folds[0];
        for (size_t i = 0; i < std::size(kNames); ++i) by_fold[folds[i]] = kNames[i].keyword;
    }

    Keyword of(const Value& word) const {
        uint32_t fold = fold_of(word);
        return fold < size ? by_fold[fold] : Keyword::Other;
    }
};

// Built on the first parse, when the symbol table is ready.
const KeywordTable* g_keywords = nullptr;

inline const KeywordTable& keywords() {
    return *g_keywords;
}

inline bool is_bar(const Value& v) {
    return v.type == TypeCode::Word && fold_of(v) == keywords().bar_fold;
}

// Keywords that take the next rule element as their operand.
inline bool is_prefix(Keyword k) {
    switch (k) {
        case Keyword::Some:
        case Keyword::Any:
        case Keyword::Opt:
        case Keyword::To:
        case Keyword::Thru:
        case Keyword::Not:
        case Keyword::And:
        case Keyword::Into:
            return true;
        default:
            return false;
    }
}

// The rule position just past the element at `rpos`, for an element that is skipped
// without being tried: a count or a prefix keyword takes the element after it along,
// `copy` and `set` their word and the element after that.
int64_t step_over(Series* rules, int64_t rpos) {
    while (rpos < rules->length) {
        const Value& e = rules->data.cells[rpos];
        if (e.type == TypeCode::Integer) {
            ++rpos;
            continue;
        }
        if (e.type == TypeCode::Word) {
            Keyword k = keywords().of(e);
            if (is_prefix(k)) {
                ++rpos;
                continue;
            }
            if (k == Keyword::Copy || k == Keyword::Set) {
                rpos += 2;
                continue;
            }
        }
        return rpos + 1;
    }
    return rules->length;
}

// ---- the matcher ---------------------------------------------------------------------

// A paren action raised a stop signal (break, return, exit): the parse ends there and
// the signal stays set for whoever consumes it.
struct ParseStopped {};

// Slots of the rule words met so far, kept while no context gains or loses an entry
// (paren actions and copy, set and set-words may add words; nothing else moves slots).
struct SlotCache {
    static constexpr int kBits = 6;
    static constexpr int kSize = 1 << kBits;
    struct Entry {
        Context* ctx;  // the word's binding (null: unbound)
        uint32_t fold;
        bool for_set;  // the slot `set_rule_word` writes, not the one lookup reads
        Value* slot;
    };
    Entry entries[kSize];
    uint64_t edits;  // g_shape_version when the entries were made

    SlotCache() { clear(); }
    void clear() {
        std::memset(static_cast<void*>(entries), 0, sizeof entries);
        edits = g_shape_version;
    }
    Entry& entry(const Value& word, bool for_set) {
        uint32_t key = fold_of(word) * 2 + (for_set ? 1 : 0);
        return entries[(key * 0x9E3779B1u) >> (32 - kBits)];
    }
    Value* find(const Value& word, bool for_set) {
        if (!kFastPaths) return nullptr;
        if (edits != g_shape_version) {
            clear();
            return nullptr;
        }
        Entry& e = entry(word, for_set);
        return e.slot && e.fold == fold_of(word) && e.ctx == binding_of(word) &&
                       e.for_set == for_set
                   ? e.slot
                   : nullptr;
    }
    void keep(const Value& word, bool for_set, Value* slot) {
        entry(word, for_set) = {binding_of(word), fold_of(word), for_set, slot};
    }
};

struct Parser {
    ParseInput in;
    bool exact = false;     // /case: letter case counts
    bool all = false;       // /all: blanks are not skipped
    bool skipping = false;  // blanks are skipped: text input without /all
    SlotCache slots;

    void enter(const Value& input) {
        open_parse_input(in, input);
        skipping = !all && in.is_text();
    }
};

bool match_block(Parser& p, const Value& rules, int64_t& pos);
bool match_element(Parser& p, Series* rules, int64_t& rpos, int64_t& pos);

inline void skip_blanks(const Parser& p, int64_t& pos) {
    if (!p.skipping) return;
    const uint8_t* data = p.in.bytes();
    int64_t end = p.in.end();
    while (pos < end && kBytes.blank[data[pos]]) ++pos;
}

// Words set by copy, set and set-words live in the context the word is bound to, else in
// the global context, and join it when they are missing there.
void set_rule_word(Parser& p, const Value& word, const Value& v) {
    if (Value* slot = p.slots.find(word, true)) {
        *slot = v;
        return;
    }
    Context* ctx = binding_of(word) ? binding_of(word) : g_global;
    if (Value* slot = find_slot_fold(ctx, fold_of(word))) {
        *slot = v;
        p.slots.keep(word, true, slot);
        return;
    }
    add_word(ctx, symbol_of(word), v);
}

// What a non-keyword rule word stands for: its value through its binding, else the
// global one; null when it has none.
const Value* rule_word_value(Parser& p, const Value& word) {
    if (Value* slot = p.slots.find(word, false)) return slot;
    Value* slot = binding_of(word) ? resolve(word) : find_slot_fold(g_global, fold_of(word));
    if (slot) p.slots.keep(word, false, slot);
    return slot;
}

// Values a rule word may stand for as a pattern; any other value leaves the word itself
// as the pattern.
inline bool is_pattern_value(const Value& v) {
    switch (v.type) {
        case TypeCode::Char:
        case TypeCode::String:
        case TypeCode::Bitset:
        case TypeCode::Datatype:
        case TypeCode::Word:
        case TypeCode::LitWord:
        case TypeCode::Binary:
            return true;
        default:
            return false;
    }
}

[[gnu::noinline]] void run_action(const Value& paren) {
    Value ignored;
    do_block(ignored, paren);
    if (g_stop != Stop::None) throw ParseStopped{};
}

// A run of digits after an optional sign: what integer! matches in text.
int64_t integer_token_length(const uint8_t* data, int64_t pos, int64_t end) {
    int64_t i = pos;
    if (i < end && (data[i] == '+' || data[i] == '-')) ++i;
    int64_t digits = i;
    while (i < end && data[i] >= '0' && data[i] <= '9') ++i;
    return i > digits ? i - pos : 0;
}

// One pattern against text input at `pos`; on success `pos` moves past the match.
bool match_text_pattern(const Parser& p, const Value& pattern, int64_t& pos) {
    int64_t end = p.in.end();
    if (pos >= end) return false;
    const uint8_t* data = p.in.bytes();
    uint8_t c = data[pos];
    switch (pattern.type) {
        case TypeCode::Char: {
            uint8_t want = static_cast<uint8_t>(pattern.p.i);
            if (c != want && (p.exact || kBytes.fold[c] != kBytes.fold[want])) return false;
            ++pos;
            return true;
        }
        case TypeCode::Bitset:
            if (!bitset_has(pattern, c)) return false;
            ++pos;
            return true;
        case TypeCode::String: {
            int64_t n = length_from_index(pattern);
            if (n > end - pos || !bytes_match(data + pos, bytes_at_index(pattern), n, p.exact))
                return false;
            pos += n;
            return true;
        }
        case TypeCode::Binary: {
            // Byte patterns match binary input exactly; text input never holds them.
            if (p.in.kind != InputKind::Binary) return false;
            int64_t n = length_from_index(pattern);
            if (n > end - pos || std::memcmp(data + pos, bytes_at_index(pattern), n) != 0)
                return false;
            pos += n;
            return true;
        }
        case TypeCode::Datatype: {
            // integer! takes a whole number; every other datatype one byte.
            if (datatype_code(pattern) == TypeCode::Integer) {
                int64_t n = integer_token_length(data, pos, end);
                if (n == 0) return false;
                pos += n;
                return true;
            }
            ++pos;
            return true;
        }
        default:
            return false;
    }
}

// One pattern against the value at `pos` of block input.
[[gnu::noinline]] bool match_cell_pattern(const Parser& p, const Value& pattern, int64_t& pos) {
    if (pos >= p.in.end()) return false;
    const Value& v = p.in.cell(pos);
    bool matched;
    if (pattern.type == TypeCode::Datatype) {
        TypeCode code = datatype_code(pattern);
        matched = code == TypeCode::None || code == v.type;
    } else if (is_any_word(v) && is_any_word(pattern)) {
        matched = fold_of(v) == fold_of(pattern);
    } else if (!p.exact && v.type == TypeCode::String && pattern.type == TypeCode::String) {
        int64_t n = length_from_index(v);
        matched = n == length_from_index(pattern) &&
                  bytes_match(bytes_at_index(v), bytes_at_index(pattern), n, false);
    } else if (!p.exact && v.type == TypeCode::Char && pattern.type == TypeCode::Char) {
        matched = kBytes.fold[v.p.i & 0xFF] == kBytes.fold[pattern.p.i & 0xFF];
    } else {
        matched = values_equal(v, pattern, false);
    }
    if (matched) ++pos;
    return matched;
}

inline bool match_pattern(const Parser& p, const Value& pattern, int64_t& pos) {
    return p.in.is_text() ? match_text_pattern(p, pattern, pos)
                          : match_cell_pattern(p, pattern, pos);
}

// `to R` / `thru R` over text with a char, string, bitset or binary R: the same answer as
// trying R at every position, found with a byte scan.
bool scan_search(Parser& p, const Value& pattern, bool thru, int64_t& pos) {
    const uint8_t* data = p.in.bytes();
    int64_t end = p.in.end();
    int64_t at, n = 1;
    if (pattern.type == TypeCode::Char) {
        at = find_byte(data, pos, end, static_cast<uint8_t>(pattern.p.i), p.exact);
    } else if (pattern.type == TypeCode::Bitset) {
        at = find_in_bitset(data, pos, end, pattern);
    } else {  // string or binary
        n = length_from_index(pattern);
        if (pos >= end) return false;  // at the end no pattern matches, not even ""
        const uint8_t* bytes = bytes_at_index(pattern);
        bool exact = p.exact || pattern.type == TypeCode::Binary;
        at = n == 1 ? find_byte(data, pos, end, bytes[0], exact)
                    : find_bytes(data, pos, end, bytes, n, exact);
        if (n == 0 && at >= end) at = -1;
    }
    if (at < 0) return false;
    pos = thru ? at + n : at;
    return true;
}

// to / thru: R is tried at each position from here up to and including the end.
[[gnu::noinline]] bool match_search(Parser& p, bool thru, Series* rules, int64_t& rpos,
                                    int64_t& pos) {
    check_stack();
    const int64_t r = rpos;
    if (r >= rules->length) return false;
    const Value& e = rules->data.cells[r];
    // R of one cell ends at the next; a keyword or count leaves its end to the first try.
    rpos = r + 1;
    if (p.in.is_text()) {
        const Value* pattern = &e;
        if (e.type == TypeCode::Word && keywords().of(e) == Keyword::Other)
            pattern = rule_word_value(p, e);
        if (pattern && (pattern->type == TypeCode::Char || pattern->type == TypeCode::String ||
                        pattern->type == TypeCode::Bitset ||
                        (pattern->type == TypeCode::Binary && p.in.kind == InputKind::Binary)))
            return scan_search(p, *pattern, thru, pos);
    }
    if (e.type == TypeCode::Word && keywords().of(e) == Keyword::End) {
        pos = p.in.end();
        return true;
    }
    const int64_t start = pos;
    if (start > p.in.end()) rpos = step_over(rules, r);  // an action cut the input short
    for (int64_t at = start; at <= p.in.end(); ++at) {
        int64_t here = at, ri = r;
        bool matched = match_element(p, rules, ri, here);
        rpos = ri;
        if (matched) {
            pos = thru ? here : at;
            return true;
        }
    }
    pos = start;
    return false;
}

// some / any / opt: R repeated while it matches and moves the input.
[[gnu::noinline]] bool match_repeat(Parser& p, Keyword k, Series* rules, int64_t& rpos,
                                    int64_t& pos) {
    check_stack();
    const int64_t r = rpos;
    int64_t count = 0;
    for (;;) {
        const int64_t attempt = pos;
        skip_blanks(p, pos);
        const int64_t begun = pos;
        int64_t ri = r;
        bool matched = match_element(p, rules, ri, pos);
        rpos = ri;
        if (!matched) {
            pos = attempt;
            break;
        }
        ++count;
        if (k == Keyword::Opt || pos == begun) break;  // an empty match would repeat forever
    }
    return k != Keyword::Some || count > 0;
}

// N R: R matched N times in a row; N of zero or less skips R.
[[gnu::noinline]] bool match_count(Parser& p, int64_t n, Series* rules, int64_t& rpos,
                                   int64_t& pos) {
    check_stack();
    if (n <= 0) {
        rpos = step_over(rules, rpos);
        return true;
    }
    const int64_t r = rpos;
    const int64_t start = pos;
    for (int64_t i = 0; i < n; ++i) {
        skip_blanks(p, pos);
        const int64_t begun = pos;
        int64_t ri = r;
        bool matched = match_element(p, rules, ri, pos);
        rpos = ri;
        if (!matched) {
            pos = start;
            return false;
        }
        // A match that consumed nothing would match the same way every time left: the
        // rest are satisfied (a huge count would otherwise run on and on).
        if (pos == begun) break;
    }
    return true;
}

// The word after copy or set.
const Value& target_word(Series* rules, int64_t& rpos, const char* keyword) {
    if (rpos >= rules->length || !is_any_word(rules->data.cells[rpos]))
        raise_error("invalid-arg", keyword);
    return rules->data.cells[rpos++];
}

[[gnu::noinline]] bool match_copy(Parser& p, Series* rules, int64_t& rpos, int64_t& pos) {
    check_stack();
    const Value word = target_word(rules, rpos, "copy");
    const int64_t start = pos;
    if (!match_element(p, rules, rpos, pos)) return false;
    Value piece{};  // none when nothing was consumed
    if (pos > start) p.in.copy_range(piece, start, pos);
    set_rule_word(p, word, piece);
    return true;
}

[[gnu::noinline]] bool match_set(Parser& p, Series* rules, int64_t& rpos, int64_t& pos) {
    if (p.in.is_text()) raise_error("invalid-arg", "set");
    check_stack();
    const Value word = target_word(rules, rpos, "set");
    const int64_t start = pos;
    if (!match_element(p, rules, rpos, pos)) return false;
    Value first{};
    if (start < p.in.end()) first = p.in.cell(start);
    set_rule_word(p, word, first);
    return true;
}

// not / and: R is tried and the input stays where it was.
[[gnu::noinline]] bool match_look(Parser& p, bool wanted, Series* rules, int64_t& rpos,
                                  int64_t& pos) {
    check_stack();
    int64_t here = pos;
    return match_element(p, rules, rpos, here) == wanted;
}

// into B: the value at the position is parsed by B to its own end.
[[gnu::noinline]] bool match_into(Parser& p, Series* rules, int64_t& rpos, int64_t& pos) {
    if (rpos >= rules->length) return false;
    Value sub = rules->data.cells[rpos++];
    if (sub.type == TypeCode::Word) {
        const Value* v = rule_word_value(p, sub);
        if (v) sub = *v;
    }
    if (sub.type != TypeCode::Block || p.in.is_text() || pos >= p.in.end()) return false;
    const Value inner = p.in.cell(pos);
    switch (inner.type) {
        case TypeCode::String:
        case TypeCode::Binary:
        case TypeCode::Block:
        case TypeCode::Paren:
            break;
        default:
            return false;
    }
    const ParseInput outer = p.in;
    const bool outer_skipping = p.skipping;
    p.enter(inner);
    int64_t inner_pos = 0;
    bool matched = match_block(p, sub, inner_pos) && inner_pos >= p.in.end();
    p.in = outer;
    p.skipping = outer_skipping;
    if (matched) ++pos;
    return matched;
}

bool match_word(Parser& p, const Value& word, Series* rules, int64_t& rpos, int64_t& pos) {
    switch (keywords().of(word)) {
        case Keyword::End:
            return pos >= p.in.end();
        case Keyword::None:
            return true;
        case Keyword::Skip:
            if (pos >= p.in.end()) return false;
            ++pos;
            return true;
        case Keyword::Some:
        case Keyword::Any:
        case Keyword::Opt:
            return match_repeat(p, keywords().of(word), rules, rpos, pos);
        case Keyword::To:
            return match_search(p, false, rules, rpos, pos);
        case Keyword::Thru:
            return match_search(p, true, rules, rpos, pos);
        case Keyword::Copy:
            return match_copy(p, rules, rpos, pos);
        case Keyword::Set:
            return match_set(p, rules, rpos, pos);
        case Keyword::Not:
            return match_look(p, false, rules, rpos, pos);
        case Keyword::And:
            return match_look(p, true, rules, rpos, pos);
        case Keyword::Into:
            return match_into(p, rules, rpos, pos);
        case Keyword::Bar:  // only reached as the operand of a keyword: a plain pattern
        case Keyword::Other:
            break;
    }
    const Value* v = rule_word_value(p, word);
    if (v && v->type == TypeCode::Block) {
        const Value sub = *v;  // the sub-rule's actions may move the slot
        return match_block(p, sub, pos);
    }
    return match_pattern(p, v && is_pattern_value(*v) ? *v : word, pos);
}

// The element at `rpos`; afterwards `rpos` is past it, matched or not (compound elements
// learn where their operand ends from trying it). On failure `pos` is unchanged.
// The element is read in place: only a paren runs script code that could move the
// rules' cells, and it is copied first.
bool match_element(Parser& p, Series* rules, int64_t& rpos, int64_t& pos) {
    if (rpos >= rules->length) return false;  // a keyword with nothing after it
    const Value& e = rules->data.cells[rpos++];
    const int64_t start = pos;
    bool matched;
    if (e.type == TypeCode::Word) {
        matched = match_word(p, e, rules, rpos, pos);
    } else {
        switch (e.type) {
            case TypeCode::Integer:
                matched = match_count(p, e.p.i, rules, rpos, pos);
                break;
            case TypeCode::Block:
                matched = match_block(p, e, pos);
                break;
            case TypeCode::Paren: {
                const Value action = e;
                run_action(action);
                return true;
            }
            case TypeCode::SetWord: {
                Value here;
                p.in.position_value(here, pos);
                set_rule_word(p, e, here);
                return true;
            }
            default:  // get-words, lit-words, datatypes and literal values are patterns
                matched = match_pattern(p, e, pos);
                break;
        }
    }
    if (!matched) pos = start;
    return matched;
}

// A rules block with `|` alternatives: the first alternative that matches in full wins.
bool match_block(Parser& p, const Value& rules, int64_t& pos) {
    check_stack();
    Series* s = series_of(rules);
    const int64_t start = pos;
    int64_t rpos = index_of(rules);
    for (;;) {
        int64_t failed_at = -1;
        while (rpos < s->length && !is_bar(s->data.cells[rpos])) {
            skip_blanks(p, pos);
            int64_t element = rpos;
            if (!match_element(p, s, rpos, pos)) {
                failed_at = element;
                break;
            }
        }
        if (failed_at < 0) return true;
        pos = start;
        rpos = failed_at;
        while (rpos < s->length && !is_bar(s->data.cells[rpos])) ++rpos;
        if (rpos >= s->length) return false;
        ++rpos;
    }
}

// ---- splitting ---------------------------------------------------------------------

// The pieces of text input between occurrences of `delimiter` (n bytes), empty pieces
// kept and the piece after the last delimiter always included.
void split_at(Value& result, const ParseInput& in, const uint8_t* delimiter, int64_t n) {
    make_block(result, 8);
    Series* out = series_of(result);
    const uint8_t* data = in.bytes();
    int64_t end = in.end();
    int64_t from = 0;
    for (;;) {
        int64_t at = n == 1 ? find_byte(data, from, end, delimiter[0], true)
                            : find_bytes(data, from, end, delimiter, n, true);
        Value piece;
        in.copy_range(piece, from, at < 0 ? end : at);
        append_cell(out, piece);
        if (at < 0) return;
        from = at + n;
    }
}

// The runs of non-blank text: what splitting without a delimiter gives.
void split_blanks(Value& result, const ParseInput& in) {
    make_block(result, 8);
    Series* out = series_of(result);
    const uint8_t* data = in.bytes();
    int64_t end = in.end();
    int64_t i = 0;
    for (;;) {
        while (i < end && kBytes.blank[data[i]]) ++i;
        if (i >= end) return;
        int64_t from = i;
        while (i < end && !kBytes.blank[data[i]]) ++i;
        Value piece;
        in.copy_range(piece, from, i);
        append_cell(out, piece);
    }
}

// parse/all with a char, string, binary or none in place of rules.
bool split_input(Value& result, const ParseInput& in, const Value& rules) {
    if (!in.is_text()) return false;
    switch (rules.type) {
        case TypeCode::Char: {
            uint8_t c = static_cast<uint8_t>(rules.p.i);
            split_at(result, in, &c, 1);
            return true;
        }
        case TypeCode::String:
        case TypeCode::Binary: {
            int64_t n = length_from_index(rules);
            if (n == 0) {
                make_block(result, 1);
                append_cell(series_of(result), in.value);
                return true;
            }
            split_at(result, in, bytes_at_index(rules), n);
            return true;
        }
        case TypeCode::None:
            split_blanks(result, in);
            return true;
        default:
            return false;
    }
}

}  // namespace

void native_parse(Value& result, Value* args, int) {
    const Value& input = args[0];
    const Value& rules = args[1];
    if (!g_keywords) g_keywords = new KeywordTable();
    Parser p;
    p.all = refinement_given(args, "all");
    p.exact = refinement_given(args, "case");
    if (!open_parse_input(p.in, input) || input.type == TypeCode::Paren) {
        make_logic(result, false);
        return;
    }
    if (rules.type != TypeCode::Block) {
        if (!p.all || !split_input(result, p.in, rules)) make_logic(result, false);
        return;
    }
    p.enter(input);
    int64_t pos = 0;
    bool matched;
    try {
        matched = match_block(p, rules, pos) && pos >= p.in.end();
    } catch (const ParseStopped&) {
        return;  // the stop signal ends the enclosing call or loop
    }
    make_logic(result, matched);
}
