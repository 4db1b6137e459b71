// Mold and form: the text of every datatype, written straight into a text series.
// Blocks, parens, objects and functions recurse; a set of the containers being molded
// cuts cycles, and the indent depth lays out object fields.
#include "text/mold.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "core/alloc.h"
#include "core/calendar.h"
#include "core/call.h"
#include "core/context.h"
#include "core/datatype_hooks.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/image_state.h"
#include "core/series.h"
#include "core/symbols.h"
#include "text/scanner.h"

namespace {

// ---- interpreter-wide mold state ------------------------------------------------

// Indent depth: raised by one around each element of a block or paren and around the
// fields of an object; objects indent their fields by four spaces per level.
int g_indent = 0;

// The blocks, parens (by series) and objects (by context) being molded right now, outer
// to inner. Meeting one of them again means the value contains itself. The set lives in
// static storage, which the collector scans, so its collected buckets stay alive.
using ActiveSet = std::unordered_set<const void*, std::hash<const void*>,
                                     std::equal_to<const void*>, gc_allocator<const void*>>;
ActiveSet& active_set() {
    static ActiveSet set;  // empty between molds
    IMAGE_STATIC_FRESH(set);
    return set;
}

// Marks a container as being molded for the life of the scope. `entered` is false when
// the container was already being molded, that is when a cycle was found.
struct ActiveScope {
    const void* key;
    bool entered;
    explicit ActiveScope(const void* k) : key(k) { entered = active_set().insert(k).second; }
    ~ActiveScope() {
        if (entered) active_set().erase(key);
    }
    ActiveScope(const ActiveScope&) = delete;
    ActiveScope& operator=(const ActiveScope&) = delete;
};

// Restores the indent depth on every way out, errors included.
struct IndentScope {
    int saved;
    IndentScope() : saved(g_indent) {}
    ~IndentScope() { g_indent = saved; }
};

// ---- output -----------------------------------------------------------------------
// Bytes go straight into the text series; the NUL after the last byte is written once
// when the outermost mold_value returns (or leaves by an error).

inline void put(Series* out, char c) {
    if (out->length >= out->capacity) grow(out, out->length + 1);
    out->data.bytes[out->length++] = static_cast<uint8_t>(c);
}

inline void put(Series* out, const char* text, size_t n) {
    if (n == 0) return;
    if (out->length + static_cast<int64_t>(n) > out->capacity)
        grow(out, out->length + static_cast<int64_t>(n));
    std::memcpy(out->data.bytes + out->length, text, n);
    out->length += static_cast<int64_t>(n);
}

inline void put(Series* out, std::string_view text) {
    put(out, text.data(), text.size());
}

inline void put(Series* out, const char* text) {
    put(out, text, std::strlen(text));
}

void put_int(Series* out, int64_t n) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    put(out, buf, static_cast<size_t>(end - buf));
}

void put_uint(Series* out, uint64_t n) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    put(out, buf, static_cast<size_t>(end - buf));
}

// Two digits with a leading zero, for minutes and seconds.
void put_2digits(Series* out, uint64_t n) {
    if (n < 10) put(out, '0');
    put_uint(out, n);
}

void put_spaces(Series* out, int n) {
    for (int i = 0; i < n; ++i) put(out, ' ');
}

const char kHexDigits[] = "0123456789ABCDEF";

void put_hex_byte(Series* out, uint8_t b) {
    put(out, kHexDigits[b >> 4]);
    put(out, kHexDigits[b & 15]);
}

// One character as mold writes it inside quoted strings, chars, files, urls, emails,
// issues and tags.
void put_escaped(Series* out, uint8_t c) {
    switch (c) {
        case '^':
            put(out, "^^", 2);
            return;
        case '\n':
            put(out, "^/", 2);
            return;
        case '\t':
            put(out, "^-", 2);
            return;
        case 127:
            put(out, "^~", 2);
            return;
        default:
            break;
    }
    if (c < 32) {
        put(out, '^');
        put(out, static_cast<char>(c + 64));
    } else {
        put(out, static_cast<char>(c));
    }
}

void put_escaped(Series* out, std::string_view text) {
    for (char c : text) put_escaped(out, static_cast<uint8_t>(c));
}

// The content of a series value from its index (empty for a value without series).
std::string_view text_of(const Value& v) {
    if (!series_of(v)) return {};
    return text_from_index(v);
}

// ---- scalars ----------------------------------------------------------------------

void mold_decimal(Series* out, double d) {
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, "%.15g", d);
    if (n < 0) n = 0;
    put(out, buf, static_cast<size_t>(n));
    // Integral values keep a decimal point, so they read back as decimals.
    if (!std::memchr(buf, '.', n) && !std::memchr(buf, 'e', n) && !std::memchr(buf, 'n', n) &&
        !std::memchr(buf, 'i', n))
        put(out, ".0", 2);
}

// Money is stored in 1/10000 units; the two extra places are dropped, not rounded.
void mold_money(Series* out, int64_t units) {
    bool negative = units < 0;
    uint64_t amount = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    if (negative) put(out, '-');
    put(out, '$');
    put_uint(out, amount / 10000);
    put(out, '.');
    put_2digits(out, amount % 10000 / 100);
}

// Nine-digit nanoseconds with trailing zeros removed, after a point.
void put_fraction(Series* out, uint32_t nanos) {
    char buf[10];
    std::snprintf(buf, sizeof buf, "%09u", nanos);
    int n = 9;
    while (n > 0 && buf[n - 1] == '0') --n;
    put(out, '.');
    put(out, buf, static_cast<size_t>(n));
}

// A negative time is written as a minus before the whole text of its magnitude:
// -5400 seconds is -1:30, not 0:-30 or -2:30.
void mold_time(Series* out, int64_t seconds, int32_t nanos) {
    bool negative = seconds < 0 || nanos < 0;
    uint64_t secs = seconds < 0 ? 0 - static_cast<uint64_t>(seconds) : seconds;
    uint32_t ns = nanos < 0 ? 0u - static_cast<uint32_t>(nanos) : static_cast<uint32_t>(nanos);
    if (secs == 0 && ns == 0) {
        put(out, "0:00", 4);
        return;
    }
    if (negative) put(out, '-');
    put_uint(out, secs / 3600);  // hours are not reduced modulo 24
    put(out, ':');
    put_2digits(out, secs / 60 % 60);
    if (secs % 60 != 0 || ns != 0) {
        put(out, ':');
        put_2digits(out, secs % 60);
    }
    if (ns > 0) put_fraction(out, ns);
}

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void mold_date(Series* out, const Value& v) {
    CivilDate civil = civil_from_days(v.p.date.day);
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%d-%s-%04lld", civil.day,
                          kMonthNames[(civil.month - 1) % 12], static_cast<long long>(civil.year));
    put(out, buf, static_cast<size_t>(n));
    if (has_time(v)) {
        int64_t day_secs = v.p.date.seconds;
        int32_t nanos = static_cast<int32_t>(v.slot);
        put(out, '/');
        put_int(out, day_secs / 3600);
        put(out, ':');
        put_2digits(out, static_cast<uint64_t>(day_secs / 60 % 60));
        if (nanos > 0) {
            put(out, ':');
            put_2digits(out, static_cast<uint64_t>(day_secs % 60));
            put_fraction(out, static_cast<uint32_t>(nanos));
        } else if (day_secs % 60 != 0) {
            put(out, ':');
            put_2digits(out, static_cast<uint64_t>(day_secs % 60));
        }
    }
    int zone = v.extra;
    if (zone != 0) {
        put(out, zone < 0 ? '-' : '+');
        int minutes = zone < 0 ? -zone : zone;
        put_int(out, minutes / 60);
        put(out, ':');
        put_2digits(out, static_cast<uint64_t>(minutes % 60));
    }
}

void mold_tuple(Series* out, const Value& v) {
    int n = tuple_length(v);
    if (n == 0) n = 3;
    if (n > kMaxTupleLength) n = kMaxTupleLength;
    for (int i = 0; i < n; ++i) {
        if (i > 0) put(out, '.');
        put_uint(out, v.p.bytes[i]);
    }
}

// ---- texts ----------------------------------------------------------------------

// A string reads back from quotes when it is short, has no quote and few line breaks;
// otherwise from braces, where only the caret and unbalanced braces need escaping.
void mold_string(Series* out, std::string_view text) {
    int64_t quotes = 0, newlines = 0, opens = 0, closes = 0;
    for (char c : text) {
        if (c == '"')
            ++quotes;
        else if (c == '\n')
            ++newlines;
        else if (c == '{')
            ++opens;
        else if (c == '}')
            ++closes;
    }
    if (quotes == 0 && newlines <= 2 && text.size() <= 50) {
        put(out, '"');
        put_escaped(out, text);
        put(out, '"');
        return;
    }
    bool escape_braces = opens != closes;
    put(out, '{');
    for (char c : text) {
        if (c == '^') {
            put(out, "^^", 2);
        } else if ((c == '{' || c == '}') && escape_braces) {
            put(out, '^');
            put(out, c);
        } else {
            put(out, c);
        }
    }
    put(out, '}');
}

void mold_char(Series* out, uint8_t c, MoldMode mode) {
    if (mode == MoldMode::Form) {
        put(out, static_cast<char>(c));
        return;
    }
    put(out, "#\"", 2);
    if (c == '"')
        put(out, "^\"", 2);
    else
        put_escaped(out, c);
    put(out, '"');
}

// Longest url the scanner reads as one token (longer ones become words).
constexpr size_t kMaxUrlToken = 499;
// Longest bare file name the scanner reads as one token.
constexpr size_t kMaxBareFile = 510;

bool is_control(unsigned char c) {
    return c < 32 || c == 127;
}

// Whether `text` reads back as one token written as it is: not empty, within `limit`,
// with no delimiter and no control character.
bool scans_as_token(std::string_view text, size_t limit) {
    if (text.empty() || text.size() > limit) return false;
    for (char c : text)
        if (is_delimiter(static_cast<unsigned char>(c)) ||
            is_control(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool tag_scans_back(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c == '>' || is_control(static_cast<unsigned char>(c))) return false;
    return true;
}

// %name when the bare name reads back as the same file, else %"..." with the string
// escapes (the empty file is %"").
void mold_file(Series* out, std::string_view text) {
    put(out, '%');
    if (!text.empty() && text.front() != '"' && scans_as_token(text, kMaxBareFile)) {
        put(out, text);
        return;
    }
    put(out, '"');
    for (char c : text) {
        if (c == '"')
            put(out, "^\"", 2);
        else
            put_escaped(out, static_cast<uint8_t>(c));
    }
    put(out, '"');
}

void mold_text_value(Series* out, const Value& v, MoldMode mode) {
    std::string_view text = text_of(v);
    bool mold = mode == MoldMode::Mold;
    switch (v.type) {
        case TypeCode::String:
            if (mold)
                mold_string(out, text);
            else
                put(out, text);
            return;
        case TypeCode::Tag:
            // A tag is read as written up to its '>': one without '>' or control
            // characters inside loads back equal when written as it is.
            put(out, '<');
            if (mold && !tag_scans_back(text))
                put_escaped(out, text);
            else
                put(out, text);
            put(out, '>');
            return;
        default:
            break;
    }
    if (!mold) {
        put(out, text);
        return;
    }
    if (v.type == TypeCode::File) {
        mold_file(out, text);
        return;
    }
    if (v.type == TypeCode::Issue) put(out, '#');
    // The scanner takes these tokens as written, escapes and all, up to a delimiter:
    // written as they are, they load back equal. Text with a delimiter or a control
    // character cannot be written so; it is escaped, and does not load back the same.
    if (scans_as_token(text, v.type == TypeCode::Url ? kMaxUrlToken : SIZE_MAX))
        put(out, text);
    else
        put_escaped(out, text);
}

// ---- binaries and bitsets -----------------------------------------------------------

// system/options/binary-base, looked up afresh each time; 16 when any step is missing.
int64_t binary_base() {
    static const uint32_t system_sym = intern("system");
    static const uint32_t options_sym = intern("options");
    static const uint32_t base_sym = intern("binary-base");
    if (!g_global) return 16;
    Value* system = find_slot(g_global, system_sym);
    if (!system || system->type != TypeCode::Object || !system->p.ptr.context) return 16;
    Value* options = find_slot(system->p.ptr.context, options_sym);
    if (!options || options->type != TypeCode::Object || !options->p.ptr.context) return 16;
    Value* base = find_slot(options->p.ptr.context, base_sym);
    if (!base || base->type != TypeCode::Integer) return 16;
    return base->p.i;
}

const char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base-64 text of `bytes` in lines of 64 characters when it is longer than one line.
void mold_base64(Series* out, const uint8_t* bytes, int64_t n) {
    int64_t text_length = (n + 2) / 3 * 4;
    bool lines = text_length > 64;
    int column = 0;
    auto emit = [&](char c) {
        put(out, c);
        if (lines && ++column == 64) {
            put(out, '\n');
            column = 0;
        }
    };
    put(out, "64#{", 4);
    if (lines) put(out, '\n');
    for (int64_t i = 0; i < n; i += 3) {
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < n) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < n) group |= bytes[i + 2];
        emit(kBase64Digits[(group >> 18) & 63]);
        emit(kBase64Digits[(group >> 12) & 63]);
        emit(i + 1 < n ? kBase64Digits[(group >> 6) & 63] : '=');
        emit(i + 2 < n ? kBase64Digits[group & 63] : '=');
    }
    if (lines && column > 0) put(out, '\n');
    put(out, '}');
}

void mold_binary(Series* out, const Value& v) {
    const uint8_t* bytes = nullptr;
    int64_t n = 0;
    if (series_of(v)) {
        n = length_from_index(v);
        bytes = bytes_at_index(v);
    }
    int64_t base = binary_base();
    if (base == 64) {
        mold_base64(out, bytes, n);
        return;
    }
    if (base == 2) {
        put(out, "2#{", 3);
        for (int64_t i = 0; i < n; ++i)
            for (int bit = 7; bit >= 0; --bit) put(out, (bytes[i] >> bit) & 1 ? '1' : '0');
        put(out, '}');
        return;
    }
    put(out, "#{", 2);
    for (int64_t i = 0; i < n; ++i) put_hex_byte(out, bytes[i]);
    put(out, '}');
}

void mold_bitset(Series* out, const Value& v) {
    Series* s = series_of(v);
    int64_t n = s ? (s->length < 32 ? s->length : 32) : 0;
    put(out, "make bitset! #{\n");
    for (int64_t i = 0; i < n; ++i) put_hex_byte(out, s->data.bytes[i]);
    if (n == 32) put(out, '\n');
    put(out, '}');
}

// ---- words and paths ------------------------------------------------------------

void put_name(Series* out, const Value& word) {
    put(out, symbol_name(symbol_of(word)), symbol_length(symbol_of(word)));
}

void mold_word(Series* out, const Value& v) {
    switch (v.type) {
        case TypeCode::GetWord:
            put(out, ':');
            break;
        case TypeCode::LitWord:
            put(out, '\'');
            break;
        case TypeCode::Refinement:
            put(out, '/');
            break;
        default:
            break;
    }
    put_name(out, v);
    if (v.type == TypeCode::SetWord) put(out, ':');
}

// Segments from the head of the path. Get-word and lit-word segments keep their mark so
// a/:b and a/'b read back as they were; integers and other words are written plainly.
void mold_path(Series* out, const Value& v) {
    if (v.type == TypeCode::GetPath) put(out, ':');
    if (v.type == TypeCode::LitPath) put(out, '\'');
    if (Series* s = series_of(v)) {
        for (int64_t i = 0; i < s->length; ++i) {
            const Value& segment = s->data.cells[i];
            if (i > 0) put(out, '/');
            if (segment.type == TypeCode::Integer) {
                put_int(out, segment.p.i);
            } else if (is_any_word(segment)) {
                if (segment.type == TypeCode::GetWord) put(out, ':');
                if (segment.type == TypeCode::LitWord) put(out, '\'');
                put_name(out, segment);
            } else {
                put(out, '?');
            }
        }
    }
    if (v.type == TypeCode::SetPath) put(out, ':');
}

// ---- containers -----------------------------------------------------------------

void mold_any(Series* out, const Value& v, MoldMode mode);

// Elements of a block or paren from its index, one space apart. Brackets are written
// for parens always and for blocks in mold mode. A block met again inside itself is
// written as [...] (or ... when formed, since form drops the brackets).
void mold_cells(Series* out, const Value& v, MoldMode mode) {
    bool paren = v.type == TypeCode::Paren;
    bool brackets = paren || mode == MoldMode::Mold;
    char open = paren ? '(' : '[';
    char close = paren ? ')' : ']';
    Series* s = series_of(v);
    if (!s) {
        if (brackets) {
            put(out, open);
            put(out, close);
        }
        return;
    }
    check_stack();
    ActiveScope active(s);
    if (!active.entered) {
        if (brackets) put(out, open);
        put(out, "...", 3);
        if (brackets) put(out, close);
        return;
    }
    if (brackets) put(out, open);
    IndentScope indent;
    for (int64_t i = index_of(v); i < s->length; ++i) {
        if (i > static_cast<int64_t>(index_of(v))) put(out, ' ');
        g_indent = indent.saved + 1;
        mold_any(out, s->data.cells[i], mode);
    }
    g_indent = indent.saved;
    if (mode == MoldMode::Mold && s->tail_newline) put(out, '\n');
    if (brackets) put(out, close);
}

void put_line_indent(Series* out) {
    put(out, '\n');
    put_spaces(out, 4 * g_indent);
}

// Fields one per line, indented four spaces per level; `self` is left out. A word
// value is written as a lit-word so the object reads back with the word, not its value.
void mold_object(Series* out, const Value& v, MoldMode mode) {
    Context* ctx = v.p.ptr.context;
    if (!ctx) {
        put(out, "make object! []");
        return;
    }
    check_stack();
    ActiveScope active(ctx);
    if (!active.entered) {
        put(out, "make object! [...]");
        return;
    }
    put(out, "make object! [");
    {
        IndentScope indent;
        g_indent = indent.saved + 1;
        for (int32_t i = 0; i < ctx->count; ++i) {
            uint32_t name = ctx->names[i];
            const char* text = symbol_name(name);
            if (std::strcmp(text, "self") == 0) continue;
            put_line_indent(out);
            put(out, text, symbol_length(name));
            put(out, ": ", 2);
            const Value& field = ctx->values[i];
            if (field.type == TypeCode::Word) {
                put(out, '\'');
                put_name(out, field);
            } else {
                mold_any(out, field, mode);
            }
        }
    }
    put_line_indent(out);
    put(out, ']');
}

// Spec and body are always molded, whatever the mode.
void mold_function(Series* out, const Value& v) {
    FunctionRecord* f = v.p.ptr.function;
    if (!f || (!is_cells(f->spec) && !is_cells(f->body))) {
        put(out, "?function");
        return;
    }
    put(out, "func ", 5);
    mold_any(out, f->spec, MoldMode::Mold);
    mold_any(out, f->body, MoldMode::Mold);
}

// Errors made by `error` carry no code and mold as an empty message. Errors built by a
// trap carry their id and argument texts, written between the quotes as one message.
void mold_error(Series* out, const Value& v) {
    const ErrorRecord* e = v.p.ptr.error;
    put(out, "make error! \"");
    if (e && e->code != 0) {
        bool first = true;
        auto add = [&](const char* text) {
            if (!text || !*text) return;
            if (!first) put(out, ' ');
            first = false;
            for (const char* p = text; *p; ++p) {
                if (*p == '"')
                    put(out, "^\"", 2);
                else
                    put_escaped(out, static_cast<uint8_t>(*p));
            }
        };
        add(e->id);
        for (int i = 0; i < 3; ++i)
            if (e->arg_kinds[i] != 0) add(e->args[i]);
    }
    put(out, '"');
}

void mold_datatype(Series* out, const Value& v, MoldMode mode) {
    std::string_view name = type_name(datatype_code(v));
    if (mode == MoldMode::Form && !name.empty() && name.back() == '!') name.remove_suffix(1);
    if (name.size() > 63) name = name.substr(0, 63);
    put(out, name);
}

void mold_any(Series* out, const Value& v, MoldMode mode) {
    switch (v.type) {
        case TypeCode::None:
            put(out, "none", 4);
            return;
        case TypeCode::Unset:
            put(out, "unset", 5);
            return;
        case TypeCode::Logic:
            put(out, v.p.i ? "true" : "false");
            return;
        case TypeCode::Integer:
            put_int(out, v.p.i);
            return;
        case TypeCode::Decimal:
            mold_decimal(out, v.p.d);
            return;
        case TypeCode::Char:
            mold_char(out, static_cast<uint8_t>(v.p.i), mode);
            return;
        case TypeCode::Tuple:
            mold_tuple(out, v);
            return;
        case TypeCode::Pair:
            put_int(out, v.p.xy[0]);
            put(out, 'x');
            put_int(out, v.p.xy[1]);
            return;
        case TypeCode::String:
        case TypeCode::File:
        case TypeCode::Url:
        case TypeCode::Email:
        case TypeCode::Issue:
        case TypeCode::Tag:
            mold_text_value(out, v, mode);
            return;
        case TypeCode::Binary:
            mold_binary(out, v);
            return;
        case TypeCode::Block:
        case TypeCode::Paren:
            mold_cells(out, v, mode);
            return;
        case TypeCode::Word:
        case TypeCode::SetWord:
        case TypeCode::GetWord:
        case TypeCode::LitWord:
        case TypeCode::Refinement:
            mold_word(out, v);
            return;
        case TypeCode::Path:
        case TypeCode::SetPath:
        case TypeCode::GetPath:
        case TypeCode::LitPath:
            mold_path(out, v);
            return;
        case TypeCode::Object:
            mold_object(out, v, mode);
            return;
        case TypeCode::Function:
            mold_function(out, v);
            return;
        case TypeCode::Native:
            put(out, "?native");
            return;
        case TypeCode::Datatype:
            mold_datatype(out, v, mode);
            return;
        case TypeCode::Error:
            mold_error(out, v);
            return;
        case TypeCode::Time:
            mold_time(out, v.p.time.seconds, v.p.time.nanos);
            return;
        case TypeCode::Date:
            mold_date(out, v);
            return;
        case TypeCode::Money:
            mold_money(out, v.p.i);
            return;
        case TypeCode::Bitset:
            mold_bitset(out, v);
            return;
        default:
            if (const DatatypeHooks* hooks = datatype_hooks(v.type); hooks && hooks->mold) {
                hooks->mold(out, v, mode == MoldMode::Form);
                return;
            }
            put(out, '?');
            return;
    }
}

// Writes the text terminator however the outermost mold leaves.
struct TerminateScope {
    Series* out;
    ~TerminateScope() {
        note_edit(out, SeriesEdit::Append);
        if (out->kind == SeriesKind::Text) out->data.bytes[out->length] = 0;
    }
};

}  // namespace

void mold_value(Series* out, const Value& v, MoldMode mode) {
    TerminateScope terminate{out};
    // A mold that starts at depth 0 starts with no containers in progress.
    if (g_indent == 0) active_set().clear();
    mold_any(out, v, mode);
}

void mold_to_string(Value& out, const Value& v, MoldMode mode) {
    Series* s = new_series(SeriesKind::Text, 32);
    mold_value(s, v, mode);
    make_series_value(out, TypeCode::String, s);
}

std::string mold_to_text(const Value& v, MoldMode mode) {
    Series* s = new_series(SeriesKind::Text, 32);
    mold_value(s, v, mode);
    return std::string(reinterpret_cast<const char*>(s->data.bytes),
                       static_cast<size_t>(s->length));
}
