// Text natives: trim, uppercase, lowercase, split, dehex, entab, detab, the native forms of
// join, rejoin, reform and replace, and the integer shift.
// None of them changes its argument: each builds a new value, of the argument's datatype
// for the texts (string!, file!, url!, email!, issue!, tag!). Letter case is ASCII only.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/alloc.h"
#include "core/call.h"
#include "core/digits.h"
#include "core/series.h"
#include "natives/series/series_util.h"
#include "natives/strings/strings_natives.h"
#include "scalar/compare.h"
#include "text/mold.h"

namespace {

inline bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
inline bool is_indent(char c) {
    return c == ' ' || c == '\t';
}

inline char upper_char(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
inline char lower_char(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// A new text of the same datatype as `like`.
void make_same_text(Value& out, const Value& like, std::string_view text) {
    make_text(out, like.type, text);
}

// ---- trim --------------------------------------------------------------------------------

// Drops leading lines made only of blanks, then takes from every line up to as many
// leading spaces and tabs as the first remaining line has.
std::string trim_auto(std::string_view text) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            start = i + 1;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            break;
        }
        if (i + 1 == text.size()) start = text.size();  // nothing but blank lines
    }
    text.remove_prefix(start);
    size_t indent = 0;
    while (indent < text.size() && is_indent(text[indent])) ++indent;

    std::string out;
    out.reserve(text.size());
    size_t taken = 0;  // leading blanks taken from the current line so far
    bool at_line_start = true;
    for (char c : text) {
        if (at_line_start && taken < indent && is_indent(c)) {
            ++taken;
            continue;
        }
        at_line_start = false;
        out.push_back(c);
        if (c == '\n') {
            at_line_start = true;
            taken = 0;
        }
    }
    return out;
}

std::string trim_text(std::string_view text, const Value* args) {
    bool drop[256] = {};
    for (char c : {' ', '\t', '\r', '\n'}) drop[static_cast<uint8_t>(c)] = true;
    bool with = refinement_given(args, "with");
    if (with) {
        const Value& str = refinement_arg(args, "with");
        if (is_text(str) || str.type == TypeCode::Binary)
            for (char c : text_from_index(str)) drop[static_cast<uint8_t>(c)] = true;
        else if (str.type == TypeCode::Char)
            drop[static_cast<uint8_t>(str.p.i)] = true;
    }
    auto dropped = [&drop](char c) { return drop[static_cast<uint8_t>(c)]; };

    std::string out;
    if (with || refinement_given(args, "all")) {
        for (char c : text)
            if (!dropped(c)) out.push_back(c);
        return out;
    }
    if (refinement_given(args, "auto")) return trim_auto(text);
    if (refinement_given(args, "lines")) {
        bool gap = false;
        for (char c : text) {
            if (dropped(c)) {
                gap = !out.empty();
                continue;
            }
            if (gap) out.push_back(' ');
            gap = false;
            out.push_back(c);
        }
        return out;
    }
    bool head = refinement_given(args, "head");
    bool tail = refinement_given(args, "tail");
    if (!head && !tail) head = tail = true;
    size_t from = 0, to = text.size();
    if (head)
        while (from < to && is_blank(text[from])) ++from;
    if (tail)
        while (to > from && is_blank(text[to - 1])) --to;
    return std::string(text.substr(from, to - from));
}

// ---- case --------------------------------------------------------------------------------

void change_case(Value& result, Value* args, char (*convert)(char)) {
    const Value& v = args[0];
    if (v.type == TypeCode::Char) {
        make_char(result, static_cast<uint8_t>(convert(static_cast<char>(v.p.i))));
        return;
    }
    if (!is_text(v)) {
        result = v;
        return;
    }
    std::string text(text_from_index(v));
    int64_t n = static_cast<int64_t>(text.size());
    if (refinement_given(args, "part")) n = part_count(v, refinement_arg(args, "part"));
    for (int64_t i = 0; i < n; ++i) text[i] = convert(text[i]);
    make_same_text(result, v, text);
}

// ---- tabs --------------------------------------------------------------------------------

int64_t tab_size(const Value* args) {
    int64_t size = 4;
    if (refinement_given(args, "size") &&
        !(whole_number(refinement_arg(args, "size"), &size) && size >= 1))
        size = 4;
    return std::min<int64_t>(size, 1024);
}

// Every tab becomes the spaces that reach the next tab stop; columns restart after a
// line break.
std::string detab_text(std::string_view text, int64_t size) {
    std::string out;
    out.reserve(text.size());
    int64_t column = 0;
    for (char c : text) {
        if (c == '\t') {
            int64_t spaces = size - column % size;
            out.append(static_cast<size_t>(spaces), ' ');
            column += spaces;
        } else {
            out.push_back(c);
            column = (c == '\n' || c == '\r') ? 0 : column + 1;
        }
    }
    return out;
}

// The indentation of every line (its leading spaces and tabs) is rewritten as tabs, and
// spaces for what is left past the last tab stop. The rest of a line is kept as it is, so
// text inside a line never changes.
std::string entab_text(std::string_view text, int64_t size) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        int64_t column = 0;
        while (i < text.size() && is_indent(text[i])) {
            column = text[i] == '\t' ? (column / size + 1) * size : column + 1;
            ++i;
        }
        out.append(static_cast<size_t>(column / size), '\t');
        out.append(static_cast<size_t>(column % size), ' ');
        while (i < text.size()) {
            char c = text[i++];
            out.push_back(c);
            if (c == '\n' || c == '\r') break;
        }
    }
    return out;
}

// ---- joining -----------------------------------------------------------------------------

// The forms of a block's cells from its head, `between` put between two of them.
void join_forms(Value& result, const Value& block, const char* between) {
    Series* out = new_series(SeriesKind::Text, 16);
    make_series_value(result, TypeCode::String, out);
    if (!is_block_or_paren(block)) return;
    const Series* s = series_of(block);
    for (int64_t i = 0; i < s->length; ++i) {
        if (i > 0 && *between) append_text(out, between);
        mold_value(out, s->data.cells[i], MoldMode::Form);
    }
}

inline int hex_digit(char c) {
    return hex_digit_value(static_cast<unsigned char>(c));
}

}  // namespace

void native_trim(Value& result, Value* args, int) {
    const Value& v = args[0];
    if (!is_text(v)) {
        result = v;
        return;
    }
    make_same_text(result, v, trim_text(text_from_index(v), args));
}

void native_uppercase(Value& result, Value* args, int) {
    change_case(result, args, upper_char);
}
void native_lowercase(Value& result, Value* args, int) {
    change_case(result, args, lower_char);
}

void native_split(Value& result, Value* args, int) {
    const Value& series = args[0];
    const Value& delimiter = args[1];
    if (!is_text(series)) {
        make_block(result);
        return;
    }
    char cut = ' ';
    if (delimiter.type == TypeCode::Char) cut = static_cast<char>(delimiter.p.i);
    if (is_text(delimiter) && length_from_index(delimiter) > 0) cut = text_from_index(delimiter)[0];
    // Pieces are made before they go into the block, which the text may share nothing with.
    std::string_view text = text_from_index(series);
    // The block is made at its final size: a long text splits into many pieces.
    auto pieces = static_cast<size_t>(1 + std::count(text.begin(), text.end(), cut));
    // Each piece: its cell in the block, and a header with its text in one small object.
    gc_make_room_for_live(pieces * (sizeof(Value) + sizeof(Series) + 16) + text.size());
    make_block(result, static_cast<int64_t>(pieces));
    Value piece;
    size_t from = 0;
    for (;;) {
        size_t at = text.find(cut, from);
        make_same_text(
            piece, series,
            text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        append_cell(series_of(result), piece);
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
}

void native_dehex(Value& result, Value* args, int) {
    const Value& v = args[0];
    if (!is_text(v)) {
        result = v;
        return;
    }
    std::string_view text = text_from_index(v);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
            hex_digit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    make_same_text(result, v, out);
}

void native_join(Value& result, Value* args, int) {
    join_forms(result, args[0], "");
}
void native_rejoin(Value& result, Value* args, int) {
    join_forms(result, args[0], "");
}
void native_reform(Value& result, Value* args, int) {
    join_forms(result, args[0], " ");
}

// A new block of the target's cells from its head, each cell equal to `search` replaced
// by `replacement`. Other targets come back unchanged.
void native_replace(Value& result, Value* args, int) {
    const Value& target = args[0];
    const Value& search = args[1];
    const Value& replacement = args[2];
    if (!is_block_or_paren(target)) {
        result = target;
        return;
    }
    const Series* s = series_of(target);
    make_block_of(result, target.type, s->length);
    for (int64_t i = 0; i < s->length; ++i) {
        const Value& cell = s->data.cells[i];
        append_cell(series_of(result), values_equal(cell, search, false) ? replacement : cell);
    }
}

void native_entab(Value& result, Value* args, int) {
    const Value& v = args[0];
    if (!is_text(v)) {
        result = v;
        return;
    }
    make_same_text(result, v, entab_text(text_from_index(v), tab_size(args)));
}

void native_detab(Value& result, Value* args, int) {
    const Value& v = args[0];
    if (!is_text(v)) {
        result = v;
        return;
    }
    make_same_text(result, v, detab_text(text_from_index(v), tab_size(args)));
}

// Integers shift left by a positive count and right by a negative one, arithmetically
// (the sign fills in) unless /logical; the count is taken modulo 64.
void native_shift(Value& result, Value* args, int) {
    const Value& data = args[0];
    const Value& bits = args[1];
    if (data.type != TypeCode::Integer || bits.type != TypeCode::Integer) {
        result = data;
        return;
    }
    auto x = static_cast<uint64_t>(data.p.i);
    if (bits.p.i >= 0) {
        make_integer(result, static_cast<int64_t>(x << (bits.p.i % 64)));
        return;
    }
    unsigned n = static_cast<unsigned>((uint64_t{0} - static_cast<uint64_t>(bits.p.i)) % 64);
    if (refinement_given(args, "logical"))
        make_integer(result, static_cast<int64_t>(x >> n));
    else
        make_integer(result, data.p.i >> n);
}
