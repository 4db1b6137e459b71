// The scanner: source text to values in one pass with one-character dispatch. It never
// fails: malformed input becomes some value (usually a word) or ends the enclosing block.
// Strings, escapes, binaries, blocks, words and paths live here; numbers, money, dates,
// times, tuples and pairs in scan_literals.cpp.
//
// The text is a byte range, not a C string: nothing reads past its end, and a NUL byte
// inside it ends scanning exactly as the end of the text does (`peek` reads both as 0).
#include "text/scanner.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "core/image_state.h"
#include "core/series.h"
#include "core/symbols.h"
#include "text/scan_literals.h"

namespace {

// Token limits: longer words and files are cut (the rest of a word is dropped, a file
// continues as the next token), longer issues and constructs continue as the next token.
constexpr size_t kMaxWord = 510;
constexpr size_t kMaxFile = 510;
constexpr size_t kMaxIssue = 60;
constexpr size_t kMaxConstruct = 30;
constexpr size_t kMaxUrl = 499;

constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// Blocks nest at most this deep. The reader recurses once per level, and everything that
// walks values later (mold, copy, the evaluator) recurses too. Past the limit an opener
// makes no new block: the values up to its matching closer land, flat, in the deepest
// block, and the closer is consumed as the end of that level. Scanning stays linear, the
// brackets after the deep region still pair up as written, and no value is lost.
constexpr int kMaxDepth = 5000;

struct Scanner {
    const char* p;
    const char* end;
    int depth;  // blocks open around the cursor
    // The last search for the '>' closing a tag: from `tag_from` the first '>' (or the end
    // of the text) is at `tag_to`. A later search starting inside that range reuses it, so
    // a text full of '<' without '>' still scans in linear time.
    const char* tag_from;
    const char* tag_to;
    // The outermost block, paren or braced string that the text ended inside (its opener),
    // or null.
    const char* unclosed;
    // The source table entry recorded in each block (0: none) and the text's start.
    uint16_t origin;
    const char* base;
};

bool scan_one(Scanner& sc, Value& out);

// Skips blanks and comments; returns true when a line break was among them.
bool skip_space(const char** cursor, const char* end) {
    const char* p = *cursor;
    bool line_break = false;
    while (p < end) {
        char c = *p;
        if (c == '\n' || c == '\r') {
            line_break = true;
            ++p;
        } else if (c == ' ' || c == '\t') {
            ++p;
        } else if (c == ';') {
            const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
            const char* stop = lf ? static_cast<const char*>(lf) : end;
            const void* nul = std::memchr(p, 0, static_cast<size_t>(stop - p));
            p = nul ? static_cast<const char*>(nul) : stop;  // a NUL ends the text
        } else {
            break;
        }
    }
    *cursor = p;
    return line_break;
}

// The end of the token at `p`: the next delimiter, NUL or the end of the text.
const char* token_end(const char* p, const char* end) {
    while (p < end && !has_class(*p, kClassDelimiter)) ++p;
    return p;
}

// ---- escapes and strings ---------------------------------------------------------

struct NamedChar {
    const char* name;
    uint8_t code;
};
constexpr NamedChar kNamedChars[] = {{"null", 0},  {"back", 8},   {"tab", 9},
                                     {"line", 10}, {"page", 12},  {"esc", 27},
                                     {"del", 127}, {"space", 32}, {"cr", 13}};

// "^(" at `p - 2`: a hex code or a character name of 1 to 14 characters before ')'.
// Anything else gives '(' itself, and reading resumes right after it.
uint8_t read_paren_escape(const char*& p, const char* end) {
    const char* text = p;
    size_t n = 0;
    bool closed = false;
    for (; n < 15; ++n) {
        int c = peek(text + n, end);
        if (c == 0) break;
        if (c == ')') {
            closed = true;
            break;
        }
    }
    if (closed && n >= 1 && n <= 14) {
        bool all_hex = true;
        uint64_t code = 0;
        for (size_t i = 0; i < n; ++i) {
            int h = hex_value(static_cast<unsigned char>(text[i]));
            if (h < 0) {
                all_hex = false;
                break;
            }
            code = code * 16 + static_cast<uint64_t>(h);
        }
        if (all_hex) {
            p = text + n + 1;
            return static_cast<uint8_t>(code);
        }
        std::string_view name(text, n);
        for (const NamedChar& named : kNamedChars) {
            if (equal_fold(name, named.name)) {
                p = text + n + 1;
                return named.code;
            }
        }
    }
    return '(';
}

// One character of string content at `p`, decoding a '^' escape. A '^' that ends the text
// stands for itself.
uint8_t read_escape(const char*& p, const char* end) {
    int c = peek(p, end);
    if (c != '^') {
        ++p;
        return static_cast<uint8_t>(c);
    }
    c = peek(p + 1, end);
    if (c == 0) {
        ++p;
        return '^';
    }
    p += 2;
    switch (c) {
        case '-':
            return '\t';
        case '/':
            return '\n';
        case '~':
            return 127;
        case '^':
            return '^';
        case '(':
            return read_paren_escape(p, end);
        default:
            break;
    }
    if (c >= '@' && c <= '_') return static_cast<uint8_t>(c - 64);  // @ A-Z [ \ ] _
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 96);
    return static_cast<uint8_t>(c);  // '"', '{', '}' and everything else
}

// Collects string content: plain runs are copied straight from the text, and the series
// is only made once an escape forces the text to differ from the source.
struct TextBuilder {
    Series* series = nullptr;

    void add_run(const char* from, const char* to) {
        if (to <= from) return;
        if (!series) series = new_series(SeriesKind::Text, (to - from) + 16);
        append_bytes(series, from, to - from);
    }
    void add_byte(uint8_t b) {
        if (!series) series = new_series(SeriesKind::Text, 16);
        append_byte(series, b);
    }
    // Makes the string! value; `from`..`to` is the last run still pending.
    void finish(Value& out, const char* from, const char* to) {
        if (!series) {
            make_string(out, std::string_view(from, static_cast<size_t>(to - from)));
            return;
        }
        add_run(from, to);
        make_series_value(out, TypeCode::String, series);
    }
};

// "..." with `p` after the opening quote. Line breaks are kept; the end of the text ends it.
void read_quoted(Scanner& sc, Value& out) {
    const char* p = sc.p;
    const char* end = sc.end;
    const char* run = p;
    TextBuilder text;
    for (;;) {
        while (p < end && !has_class(*p, kClassQuoteStop)) ++p;
        int c = peek(p, end);
        if (c == '^') {
            text.add_run(run, p);
            text.add_byte(read_escape(p, end));
            run = p;
            continue;
        }
        text.finish(out, run, p);
        if (c == '"') ++p;
        break;
    }
    sc.p = p;
}

// {...} with `p` after the opening brace. Raw braces nest and are kept; escaped ones do not
// count. The matching '}' (consumed) or the end of the text ends it.
void read_braced(Scanner& sc, Value& out) {
    const char* p = sc.p;
    const char* end = sc.end;
    const char* run = p;
    TextBuilder text;
    int nesting = 1;
    for (;;) {
        while (p < end && !has_class(*p, kClassBraceStop)) ++p;
        int c = peek(p, end);
        if (c == '^') {
            text.add_run(run, p);
            text.add_byte(read_escape(p, end));
            run = p;
        } else if (c == '{') {
            ++nesting;
            ++p;
        } else if (c == '}' && --nesting > 0) {
            ++p;
        } else {
            text.finish(out, run, p);
            if (c == '}')
                ++p;
            else
                sc.unclosed = sc.p - 1;  // inner values end first, so the outermost stays
            break;
        }
    }
    sc.p = p;
}

// #"x" with `p` after the quote. #"" is the character 0, and so is #" at the end.
void read_char(Scanner& sc, Value& out) {
    int c = peek(sc.p, sc.end);
    if (c == '"') {
        ++sc.p;
        make_char(out, 0);
        return;
    }
    if (c == 0) {
        make_char(out, 0);
        return;
    }
    uint8_t ch = read_escape(sc.p, sc.end);
    if (peek(sc.p, sc.end) == '"') ++sc.p;
    make_char(out, ch);
}

// Buffers binary bytes on the stack and hands them to the series in runs.
struct ByteBuilder {
    Series* series = new_series(SeriesKind::Bytes, 16);
    uint8_t buffer[256];
    int used = 0;

    void add(uint8_t b) {
        if (used == static_cast<int>(sizeof buffer)) flush();
        buffer[used++] = b;
    }
    void flush() {
        append_bytes(series, buffer, used);
        used = 0;
    }
    void finish(Value& out) {
        flush();
        make_series_value(out, TypeCode::Binary, series);
    }
};

// #{...} with `p` after the brace: pairs of hex digits, a lone digit as a byte of its own;
// everything that is not a hex digit is ignored.
void read_hex_binary(Scanner& sc, Value& out) {
    const char* p = sc.p;
    const char* end = sc.end;
    ByteBuilder bytes;
    for (;;) {
        int c = peek(p, end);
        if (c == 0) break;
        if (c == '}') {
            ++p;
            break;
        }
        int high = hex_value(c);
        ++p;
        if (high < 0) continue;
        int low = hex_value(peek(p, end));
        if (low < 0) {
            bytes.add(static_cast<uint8_t>(high));
        } else {
            bytes.add(static_cast<uint8_t>(high * 16 + low));
            ++p;
        }
    }
    bytes.finish(out);
    sc.p = p;
}

int base64_value(int c) {
    return base64_digit_value(c);
}

// 64#{...} or 64#"..." with `p` after the '#'. Padding and blanks are ignored; a '}' or
// '"' (consumed) or the end of the text ends it.
void read_base64_binary(Scanner& sc, Value& out) {
    const char* p = sc.p;
    const char* end = sc.end;
    int c = peek(p, end);
    if (c == '{' || c == '"') ++p;
    ByteBuilder bytes;
    uint32_t pending = 0;
    int bits = 0;
    for (;;) {
        c = peek(p, end);
        if (c == 0) break;
        ++p;
        if (c == '}' || c == '"') break;
        int v = base64_value(c);
        if (v < 0) continue;
        pending = (pending << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.add(static_cast<uint8_t>(pending >> bits));
            pending &= (1u << bits) - 1;
        }
    }
    bytes.finish(out);
    sc.p = p;
}

// #[...] with `p` after the bracket: none, true, false, unset, or an issue of the text.
void read_construct(Scanner& sc, Value& out) {
    const char* start = sc.p;
    const char* p = start;
    while (static_cast<size_t>(p - start) < kMaxConstruct) {
        int c = peek(p, sc.end);
        if (c == 0 || c == ']') break;
        ++p;
    }
    std::string_view text(start, static_cast<size_t>(p - start));
    if (peek(p, sc.end) == ']') ++p;
    sc.p = p;
    if (text == "none")
        make_none(out);
    else if (text == "true")
        make_logic(out, true);
    else if (text == "false")
        make_logic(out, false);
    else if (text == "unset")
        make_unset(out);
    else
        make_text(out, TypeCode::Issue, text);
}

// #... with `p` after the '#'. Six hex digits are a colour: the tuple R.G.B.
void read_issue(Scanner& sc, Value& out) {
    const char* start = sc.p;
    const char* p = start;
    while (p < sc.end && static_cast<size_t>(p - start) < kMaxIssue &&
           !has_class(*p, kClassDelimiter))
        ++p;
    size_t n = static_cast<size_t>(p - start);
    sc.p = p;
    if (n == 6) {
        bool all_hex = true;
        for (size_t i = 0; i < 6; ++i) all_hex = all_hex && has_class(start[i], kClassHex);
        if (all_hex) {
            auto byte = [&](size_t i) {
                return static_cast<uint8_t>(hex_value(static_cast<unsigned char>(start[i])) * 16 +
                                            hex_value(static_cast<unsigned char>(start[i + 1])));
            };
            make_tuple(out, byte(0), byte(2), byte(4), 255);
            return;
        }
    }
    make_text(out, TypeCode::Issue, std::string_view(start, n));
}

// %... with `p` after the '%'. No quoting and no decoding.
void read_file(Scanner& sc, Value& out) {
    // %"..." is a file with the string's text, escapes and all: the form for names with
    // blanks, brackets or quotes, which the bare form cannot hold.
    if (peek(sc.p, sc.end) == '"') {
        ++sc.p;
        read_quoted(sc, out);
        out.type = TypeCode::File;
        return;
    }
    const char* start = sc.p;
    const char* p = start;
    while (p < sc.end && static_cast<size_t>(p - start) < kMaxFile &&
           !has_class(*p, kClassDelimiter))
        ++p;
    sc.p = p;
    make_text(out, TypeCode::File, std::string_view(start, static_cast<size_t>(p - start)));
}

// <...> with `p` at the '<'. Returns false (nothing consumed) when the token is a word:
// '<' followed by '=', '>', a blank or the end, or with no '>' anywhere later.
bool read_tag(Scanner& sc, Value& out) {
    const char* from = sc.p + 1;
    int c = peek(from, sc.end);
    if (c == 0 || c == '=' || c == '>' || has_class(static_cast<char>(c), kClassBlank))
        return false;
    const char* hit;
    if (sc.tag_from && from >= sc.tag_from && from <= sc.tag_to) {
        hit = sc.tag_to;
    } else {
        size_t span = static_cast<size_t>(sc.end - from);
        const void* gt = std::memchr(from, '>', span);
        hit = gt ? static_cast<const char*>(gt) : sc.end;
        const void* nul = std::memchr(from, 0, static_cast<size_t>(hit - from));
        if (nul) hit = static_cast<const char*>(nul);
        sc.tag_from = from;
        sc.tag_to = hit;
    }
    if (hit >= sc.end || *hit != '>') return false;
    make_text(out, TypeCode::Tag, std::string_view(from, static_cast<size_t>(hit - from)));
    sc.p = hit + 1;
    return true;
}

// ---- words and paths -------------------------------------------------------------

bool is_integer_segment(std::string_view s) {
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

void make_segment(Value& out, std::string_view s) {
    if (s[0] == ':' && s.size() > 1) {
        make_word(out, TypeCode::GetWord, s.substr(1));
    } else if (s[0] == '\'' && s.size() > 1) {
        make_word(out, TypeCode::LitWord, s.substr(1));
    } else if (is_integer_segment(s)) {
        int64_t n;
        read_signed_integer(s.data(), s.data() + s.size(), &n);
        make_integer(out, n);
    } else {
        make_word(out, TypeCode::Word, s);  // also ':' and '\'' alone
    }
}

// A path of kind `kind` from `name` split at every '/', empty segments skipped. Returns
// false, making nothing, when no segment is left (as in '/ or :/).
bool make_path(Value& out, TypeCode kind, std::string_view name) {
    int64_t count = 0;
    size_t i = 0;
    while (i < name.size()) {
        size_t slash = name.find('/', i);
        if (slash == std::string_view::npos) slash = name.size();
        if (slash > i) ++count;
        i = slash + 1;
    }
    if (count == 0) return false;
    make_block_of(out, kind, count);
    Series* s = series_of(out);
    i = 0;
    while (i < name.size()) {
        size_t slash = name.find('/', i);
        if (slash == std::string_view::npos) slash = name.size();
        if (slash > i) {
            Value segment;
            make_segment(segment, name.substr(i, slash - i));
            append_cell(s, segment);
        }
        i = slash + 1;
    }
    return true;
}

// The word family for the token `t` (1 to 510 characters): word, set-word, get-word,
// lit-word, refinement, or one of the four paths.
void word_from_token(Value& out, std::string_view t) {
    size_t n = t.size();
    if (n == 1) {
        make_word(out, TypeCode::Word, t);
        return;
    }
    bool ends_with_colon = t[n - 1] == ':';
    TypeCode code = TypeCode::Word;
    std::string_view name = t;
    bool lit = false, get = false;
    if (t[0] == '\'') {
        lit = true;
        code = TypeCode::LitWord;
        name = t.substr(1);
    } else if (t[0] == ':') {
        get = true;
        if (t[1] != ':') {
            code = TypeCode::GetWord;
            name = t.substr(1);
        }
    } else if (!ends_with_colon && t[0] == '/') {
        // A refinement when a letter or '_' follows the slash; /, // and /1 are words.
        if (has_class(t[1], kClassLetter) || t[1] == '_')
            make_word(out, TypeCode::Refinement, t.substr(1));
        else
            make_word(out, TypeCode::Word, t);
        return;
    }
    if (ends_with_colon) {
        name.remove_suffix(1);
        code = TypeCode::SetWord;
    }
    if (t[0] != '/' && name.find('/') != std::string_view::npos) {
        TypeCode kind = lit               ? TypeCode::LitPath
                        : get             ? TypeCode::GetPath
                        : ends_with_colon ? TypeCode::SetPath
                                          : TypeCode::Path;
        if (make_path(out, kind, name)) return;
    }
    make_word(out, code, name);
}

// A word-family token at `p`. The empty token (a stray '}') is consumed and gives none.
void read_word(Scanner& sc, Value& out) {
    const char* start = sc.p;
    const char* stop = token_end(start, sc.end);
    if (stop == start) {
        if (start < sc.end && *start != 0) ++sc.p;
        make_none(out);
        return;
    }
    sc.p = stop;
    size_t n = static_cast<size_t>(stop - start);
    word_from_token(out, std::string_view(start, n < kMaxWord ? n : kMaxWord));
}

// A token led by a letter: url! when it holds "://", else email! when it holds '@', else a
// word. Plain words (no ':', '/' or '@') take the short way.
void read_letter_token(Scanner& sc, Value& out) {
    const char* start = sc.p;
    const char* p = start;
    uint8_t seen = 0;
    while (p < sc.end) {
        uint8_t k = class_of(*p);
        if (k & kClassDelimiter) break;
        seen |= k;
        ++p;
    }
    size_t n = static_cast<size_t>(p - start);
    sc.p = p;
    std::string_view token(start, n);
    if (!(seen & kClassMark)) {
        make_word(out, TypeCode::Word, n <= kMaxWord ? token : token.substr(0, kMaxWord));
        return;
    }
    if (n <= kMaxUrl && token.find("://") != std::string_view::npos) {
        make_text(out, TypeCode::Url, token);
        return;
    }
    if (token.find('@') != std::string_view::npos) {
        make_text(out, TypeCode::Email, token);
        return;
    }
    word_from_token(out, n <= kMaxWord ? token : token.substr(0, kMaxWord));
}

// ---- blocks ----------------------------------------------------------------------

// Appends values to `s` until the end of the text or a closer of either kind (consumed).
// Each value after a line break carries kFlagNewLine. Returns false at the end of the text.
bool fill_block(Scanner& sc, Series* s) {
    int flattened = 0;  // openers past the depth limit still waiting for their closer
    bool line_break = false;
    for (;;) {
        line_break |= skip_space(&sc.p, sc.end);
        int c = peek(sc.p, sc.end);
        if (c == 0) return false;
        if (c == ']' || c == ')') {
            ++sc.p;
            if (flattened == 0) return true;
            --flattened;
            continue;
        }
        if ((c == '[' || c == '(') && sc.depth >= kMaxDepth) {
            ++sc.p;
            ++flattened;
            continue;
        }
        Value v;
        scan_one(sc, v);
        if (line_break) {
            v.flags |= kFlagNewLine;
            line_break = false;
        }
        append_cell(s, v);
    }
}

[[gnu::noinline]] void read_block(Scanner& sc, Value& out, TypeCode type) {
    make_block_of(out, type, 8);
    const char* opener = sc.p - 1;
    if (sc.origin) {
        Series* s = series_of(out);
        s->origin_file = sc.origin;
        s->origin_offset = static_cast<uint32_t>(sc.p - sc.base);
    }
    ++sc.depth;
    if (!fill_block(sc, series_of(out))) sc.unclosed = opener;  // the outermost is set last
    --sc.depth;
}

// One value at the cursor (blanks already skipped). False at the end of the text and at
// a closer, which is consumed.
bool scan_one(Scanner& sc, Value& out) {
    const char* p = sc.p;
    const char* end = sc.end;
    int c = peek(p, end);
    switch (c) {
        case 0:
            return false;
        case ']':
        case ')':
            ++sc.p;
            return false;
        case '"':
            ++sc.p;
            read_quoted(sc, out);
            return true;
        case '{':
            ++sc.p;
            read_braced(sc, out);
            return true;
        case '[':
        case '(':
            ++sc.p;
            if (sc.depth >= kMaxDepth) {
                // fill_block flattens such openers before they get here; this keeps the
                // recursion bounded for any other caller.
                make_block_of(out, c == '[' ? TypeCode::Block : TypeCode::Paren, 8);
                return true;
            }
            read_block(sc, out, c == '[' ? TypeCode::Block : TypeCode::Paren);
            return true;
        case '#': {
            int next = peek(p + 1, end);
            bool opener = next == '"' || next == '{' || next == '[';
            sc.p = p + (opener ? 2 : 1);
            if (next == '"')
                read_char(sc, out);
            else if (next == '{')
                read_hex_binary(sc, out);
            else if (next == '[')
                read_construct(sc, out);
            else
                read_issue(sc, out);
            return true;
        }
        case '%':
            ++sc.p;
            read_file(sc, out);
            return true;
        case '<':
            if (!read_tag(sc, out)) read_word(sc, out);
            return true;
        case '$': {
            const char* after = scan_money(out, p + 1, end);
            if (after)
                sc.p = after;
            else
                read_word(sc, out);
            return true;
        }
        case '6':
            if (peek(p + 1, end) == '4' && peek(p + 2, end) == '#') {
                sc.p = p + 3;
                read_base64_binary(sc, out);
                return true;
            }
            sc.p = scan_number(out, p, end);
            return true;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '7':
        case '8':
        case '9':
            sc.p = scan_number(out, p, end);
            return true;
        case '+':
        case '-': {
            int next = peek(p + 1, end);
            if ((next >= '0' && next <= '9') || (next == '.' && digit_at(p + 2, end))) {
                sc.p = scan_number(out, p, end);
                return true;
            }
            if (next == '$') {
                // Negative money molds as -$1.50, so a sign before the '$' reads back too.
                if (const char* after = scan_money(out, p + 2, end)) {
                    if (c == '-') out.p.i = out.p.i == kInt64Min ? kInt64Max : -out.p.i;
                    sc.p = after;
                    return true;
                }
            }
            read_word(sc, out);
            return true;
        }
        case '.':
            if (digit_at(p + 1, end))
                sc.p = scan_number(out, p, end);
            else
                read_word(sc, out);
            return true;
        default:
            if (has_class(static_cast<char>(c), kClassLetter))
                read_letter_token(sc, out);
            else
                read_word(sc, out);
            return true;
    }
}

}  // namespace

bool is_delimiter(unsigned char c) {
    return has_class(static_cast<char>(c), kClassDelimiter);
}

void skip_blanks(const char** cursor, const char* end) {
    skip_space(cursor, end);
}

bool scan_value(Value& out, const char** cursor, const char* end) {
    Scanner sc{*cursor, end, 0, nullptr, nullptr, nullptr, 0, *cursor};
    skip_space(&sc.p, sc.end);
    bool got = scan_one(sc, out);
    if (!got) make_none(out);
    *cursor = sc.p;
    return got;
}

void scan_text(Value& out, std::string_view text, Value* header, ScanReport* report) {
    make_block(out, 8);
    Series* s = series_of(out);
    uint16_t origin = report && text.size() < UINT32_MAX ? report->origin : 0;
    Scanner sc{text.data(), text.data() + text.size(), 0, nullptr, nullptr, nullptr, origin,
               text.data()};
    if (fill_block(sc, s) && report)
        report->stray_closer = static_cast<size_t>(sc.p - 1 - text.data());
    s->origin_file = origin;
    if (report)
        report->unclosed =
            sc.unclosed ? static_cast<size_t>(sc.unclosed - text.data()) : std::string_view::npos;
    s->tail_newline = true;

    // A script header: the word `tavok` (any letter case) followed by a block, as the
    // first two values. Both are removed; the block goes to the caller.
    static const uint32_t kHeaderWord = intern("tavok");
    IMAGE_STATIC_FRESH(kHeaderWord);
    bool has_header = s->length >= 2 && cell_at(s, 0)->type == TypeCode::Word &&
                      fold_of(*cell_at(s, 0)) == kHeaderWord &&
                      cell_at(s, 1)->type == TypeCode::Block;
    if (header) {
        if (has_header) {
            *header = *cell_at(s, 1);
            header->flags &= static_cast<uint8_t>(~kFlagNewLine);
        } else {
            make_none(*header);
        }
    }
    if (has_header) remove_range(s, 0, 2);
    if (origin)
        s->origin_offset = static_cast<uint32_t>(offset_of_value(text, 0, has_header ? 2 : 0));
}

size_t offset_of_value(std::string_view text, size_t offset, int64_t count) {
    if (offset > text.size()) return text.size();
    Scanner sc{text.data() + offset, text.data() + text.size(), 0, nullptr, nullptr, nullptr, 0,
               text.data()};
    for (int64_t i = 0; i < count; ++i) {
        skip_space(&sc.p, sc.end);
        Value v;
        if (!scan_one(sc, v)) break;
    }
    skip_space(&sc.p, sc.end);
    return static_cast<size_t>(sc.p - text.data());
}
