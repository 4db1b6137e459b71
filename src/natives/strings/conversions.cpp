// Conversions between datatypes: `to` by target datatype, the to- natives that fix the
// target, as-string and as-binary (the same series seen as the other datatype) and to-hex.
// Text is read through the scanner's own readers and written through form, so a conversion
// reads and writes the same syntax as source text. The tuple! and pair! targets live in
// convert.cpp, which make shares.
#include "natives/strings/conversions.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/call.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/object.h"
#include "core/series.h"
#include "core/symbols.h"
#include "graphics/face_render.h"
#include "natives/series/sets.h"
#include "natives/strings/convert.h"
#include "natives/strings/strings_natives.h"
#include "scalar/arithmetic.h"
#include "text/mold.h"
#include "text/scan_literals.h"
#include "text/scanner.h"

namespace {

constexpr int64_t kUnitsPerWhole = 10000;  // money! counts 1/10000 units
constexpr int64_t kNanosPerSecond = 1000000000;

// The highest datatype code a name can convert to; the codes above it are the datatypes
// that only the interpreter itself makes.
constexpr int kLastNamedType = static_cast<int>(TypeCode::Bitset);

std::string form_of(const Value& v) {
    return mold_to_text(v, MoldMode::Form);
}

int64_t multiply_saturated(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return r;
}

// A decimal's whole part toward zero. Beyond the 64-bit range it stops at the limit of
// the same sign; NaN gives 0.
int64_t whole_part(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return -INT64_MAX;
    return static_cast<int64_t>(d);
}

// The nearest integer, halves away from zero, with the same limits as whole_part.
int64_t rounded(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return -INT64_MAX;
    return nearest_int64(d);
}

// The text of a string from its index, past the blanks that lead it.
std::string_view text_after_blanks(const Value& text) {
    std::string_view t = text_from_index(text);
    size_t i = 0;
    while (i < t.size() && has_class(t[i], kClassBlank)) ++i;
    return t.substr(i);
}

// The first value the scanner reads from a string, from its index; none when it holds no
// value.
void first_scanned(Value& out, const Value& text) {
    std::string_view t = text_from_index(text);
    const char* cursor = t.data();
    scan_value(out, &cursor, t.data() + t.size());
}

void new_cells_holding(Value& out, TypeCode type, const Value& v) {
    make_block_of(out, type, 1);
    append_cell(series_of(out), v);
}

// ---- numbers ----------------------------------------------------------------------

void to_integer(Value& out, const Value& v) {
    switch (v.type) {
        case TypeCode::Integer:
            out = v;
            return;
        case TypeCode::Logic:
            make_integer(out, v.p.i ? 1 : 0);
            return;
        case TypeCode::Decimal:
            make_integer(out, whole_part(v.p.d));  // truncated toward zero
            return;
        case TypeCode::Char:
            make_integer(out, v.p.i & 255);
            return;
        case TypeCode::Pair:
            make_integer(out, v.p.xy[0]);
            return;
        case TypeCode::Time:
            make_integer(out, v.p.time.seconds);
            return;
        case TypeCode::Money:
            make_integer(out, v.p.i / kUnitsPerWhole);
            return;
        case TypeCode::String: {
            // Reading stops at the first character that is not a digit ("12abc" is 12), but
            // text without any digit is refused rather than read as 0.
            std::string_view t = text_after_blanks(v);
            const char* p = t.data();
            const char* end = p + t.size();
            const char* digits = p < end && (*p == '+' || *p == '-') ? p + 1 : p;
            if (!digit_at(digits, end))
                raise_error("invalid-arg", "to-integer", std::string(text_from_index(v)).c_str());
            int64_t n;
            read_signed_integer(p, end, &n);
            make_integer(out, n);
            return;
        }
        default:
            make_integer(out, 0);
            return;
    }
}

void to_decimal(Value& out, const Value& v) {
    switch (v.type) {
        case TypeCode::Decimal:
            out = v;
            return;
        case TypeCode::Integer:
            make_decimal(out, static_cast<double>(v.p.i));
            return;
        case TypeCode::Char:
            make_decimal(out, static_cast<double>(v.p.i & 255));
            return;
        case TypeCode::Time:
            make_decimal(out, static_cast<double>(v.p.time.seconds) +
                                  static_cast<double>(v.p.time.nanos) / 1e9);
            return;
        case TypeCode::Money:
            make_decimal(out, static_cast<double>(v.p.i) / kUnitsPerWhole);
            return;
        case TypeCode::String: {
            std::string_view t = text_after_blanks(v);
            double d = 0.0;
            read_decimal(t.data(), t.data() + t.size(), &d);
            make_decimal(out, d);
            return;
        }
        default:
            make_decimal(out, 0.0);
            return;
    }
}

void to_char(Value& out, const Value& v) {
    switch (v.type) {
        case TypeCode::Char:
            out = v;
            return;
        case TypeCode::Integer:
            make_char(out, static_cast<uint8_t>(v.p.i));
            return;
        case TypeCode::Decimal:
            make_char(out, static_cast<uint8_t>(rounded(v.p.d)));
            return;
        case TypeCode::String:
            // The character at the index; the tail reads as the character 0.
            make_char(out, length_from_index(v) > 0 ? *bytes_at_index(v) : 0);
            return;
        default:
            make_char(out, 0);
            return;
    }
}

void to_money(Value& out, const Value& v) {
    switch (v.type) {
        case TypeCode::Money:
            out = v;
            return;
        case TypeCode::Integer:
            make_money(out, multiply_saturated(v.p.i, kUnitsPerWhole));
            return;
        case TypeCode::Char:
            make_money(out, (v.p.i & 255) * kUnitsPerWhole);
            return;
        case TypeCode::Decimal:
            // Rounded to whole cents, halves away from zero.
            make_money(out, multiply_saturated(rounded(v.p.d * 100.0), 100));
            return;
        default:
            make_money(out, 0);
            return;
    }
}

// ---- times and dates ------------------------------------------------------------

// Whole seconds and a rounded count of nanoseconds, both carrying the sign of the whole,
// so -1.5 is minus one second and minus half a second.
void time_from_seconds(Value& out, double d) {
    int64_t seconds = whole_part(d);
    double fraction = std::isfinite(d) ? d - std::trunc(d) : 0.0;
    int64_t nanos = rounded(fraction * 1e9);
    if (nanos >= kNanosPerSecond) {
        nanos -= kNanosPerSecond;
        if (seconds < INT64_MAX) ++seconds;
    } else if (nanos <= -kNanosPerSecond) {
        nanos += kNanosPerSecond;
        if (seconds > -INT64_MAX) --seconds;
    }
    make_time(out, seconds, static_cast<int32_t>(nanos));
}

void to_time(Value& out, const Value& v) {
    switch (v.type) {
        case TypeCode::Time:
            out = v;
            return;
        case TypeCode::Integer:
            make_time(out, v.p.i, 0);
            return;
        case TypeCode::Decimal:
            time_from_seconds(out, v.p.d);
            return;
        case TypeCode::String: {
            Value first;
            first_scanned(first, v);
            if (first.type == TypeCode::Time) {
                out = first;
                return;
            }
            make_time(out, 0, 0);
            return;
        }
        default:
            make_time(out, 0, 0);
            return;
    }
}

// Day, month and year (or year, month, day), then an optional time of day and zone.
// Decimals among the three numbers are rounded; the shared date reader truncates them,
// as make wants, so they are settled here first.
void date_from_cells(Value& out, const Value& block) {
    Value cells = block;
    int64_t n = length_from_index(block);
    const Value* c = cells_at_index(block);
    bool has_decimal = false;
    for (int64_t i = 0; i < n && i < 3; ++i) has_decimal |= c[i].type == TypeCode::Decimal;
    if (has_decimal && n <= 5) {
        make_block(cells, n);
        for (int64_t i = 0; i < n; ++i) {
            Value cell = c[i];
            if (i < 3 && cell.type == TypeCode::Decimal) make_integer(cell, rounded(c[i].p.d));
            append_cell(series_of(cells), cell);
        }
    }
    if (!date_from_block(out, cells)) raise_error("invalid-arg", "date");
}

void to_date(Value& out, const Value& v) {
    switch (v.type) {
        case TypeCode::Date:
            out = v;
            return;
        case TypeCode::Integer:
            make_date(out, v.p.i, 0, 0, 0, false);  // days since 1-Jan-1970
            return;
        case TypeCode::Block:
        case TypeCode::Paren:
            date_from_cells(out, v);
            return;
        case TypeCode::String: {
            Value first;
            first_scanned(first, v);
            if (first.type == TypeCode::Date) {
                out = first;
                return;
            }
            make_date(out, 0, 0, 0, 0, false);
            return;
        }
        default:
            make_date(out, 0, 0, 0, 0, false);
            return;
    }
}

// ---- series -------------------------------------------------------------------------

void to_binary(Value& out, const Value& v) {
    switch (v.type) {
        case TypeCode::Binary:
            out = v;
            return;
        case TypeCode::String:
            make_binary(out, bytes_at_index(v), length_from_index(v));
            return;
        case TypeCode::Char: {
            uint8_t byte = static_cast<uint8_t>(v.p.i);
            make_binary(out, &byte, 1);
            return;
        }
        case TypeCode::Tuple:
            make_binary(out, v.p.bytes, tuple_length(v));
            return;
        default: {
            std::string text = form_of(v);
            make_binary(out, text.data(), static_cast<int64_t>(text.size()));
            return;
        }
    }
}

// Source text to a block; a header in front is dropped, and no line break is remembered
// before the closing bracket, since the text was not a script.
void block_from_text(Value& out, std::string_view text) {
    scan_text(out, text);
    series_of(out)->tail_newline = false;
}

void to_block(Value& out, const Value& v) {
    switch (v.type) {
        case TypeCode::Block:
            out = v;  // the same series and index
            return;
        case TypeCode::String:
            block_from_text(out, text_from_index(v));
            return;
        case TypeCode::Binary: {
            // All the bytes, from the head.
            const Series* s = series_of(v);
            block_from_text(out, {reinterpret_cast<const char*>(s->data.bytes),
                                  static_cast<size_t>(s->length)});
            return;
        }
        default:
            new_cells_holding(out, TypeCode::Block, v);
            return;
    }
}

void to_paren(Value& out, const Value& v) {
    if (v.type == TypeCode::Block || v.type == TypeCode::Paren) {
        make_series_value(out, TypeCode::Paren, series_of(v), index_of(v));
        return;
    }
    new_cells_holding(out, TypeCode::Paren, v);
}

// "a/1/b": segments between slashes, empty ones skipped; digits alone make an integer!,
// anything else a word! spelled as it stands.
void path_from_text(Value& out, TypeCode target, std::string_view text) {
    make_block_of(out, target);
    size_t start = 0;
    while (start <= text.size()) {
        size_t stop = text.find('/', start);
        if (stop == std::string_view::npos) stop = text.size();
        std::string_view segment = text.substr(start, stop - start);
        if (!segment.empty()) {
            Value cell;
            bool digits_only = true;
            for (char c : segment) digits_only &= c >= '0' && c <= '9';
            if (digits_only) {
                int64_t n;
                read_signed_integer(segment.data(), segment.data() + segment.size(), &n);
                make_integer(cell, n);
            } else {
                make_word(cell, TypeCode::Word, segment);
            }
            append_cell(series_of(out), cell);
        }
        start = stop + 1;
    }
}

void to_path(Value& out, TypeCode target, const Value& v) {
    if (is_cells(v)) {
        // Blocks, parens and paths alike: copies of the cells from the index.
        int64_t n = length_from_index(v);
        make_block_of(out, target, n);
        for (int64_t i = 0; i < n; ++i) append_cell(series_of(out), cells_at_index(v)[i]);
        return;
    }
    if (v.type == TypeCode::String) {
        path_from_text(out, target, text_from_index(v));
        return;
    }
    make_block_of(out, target, 1);
    if (is_any_word(v)) {
        Value word = v;
        word.type = TypeCode::Word;
        append_cell(series_of(out), word);
    }
}

// ---- words and texts --------------------------------------------------------------

void to_word_kind(Value& out, TypeCode target, const Value& v) {
    if (is_any_word(v)) {
        out = v;  // the same spelling and binding
        out.type = target;
        return;
    }
    if (v.type == TypeCode::String) {
        make_word(out, target, text_from_index(v));  // taken as it is, spaces and all
        return;
    }
    make_word(out, target, form_of(v));
}

void to_text(Value& out, TypeCode target, const Value& v) {
    switch (target) {
        case TypeCode::String:
            if (v.type == TypeCode::String)
                out = v;  // the same series, not a copy
            else
                mold_to_string(out, v, MoldMode::Form);
            return;
        case TypeCode::File:
        case TypeCode::Url:
        case TypeCode::Email:
            if (v.type == target)
                out = v;
            else if (v.type == TypeCode::String)
                make_text(out, target, text_from_index(v));
            else
                make_text(out, target, form_of(v));
            return;
        default:
            // issue! and tag! always hold a new copy of the form: to tag! <a> is <<a>>.
            make_text(out, target, form_of(v));
            return;
    }
}

// ---- the rest -----------------------------------------------------------------------

void to_datatype(Value& out, const Value& v) {
    if (v.type == TypeCode::Datatype) {
        out = v;
        return;
    }
    std::string name = form_of(v);
    if (!name.empty()) {
        const Value* slot = global_slot(name);
        if (slot && slot->type == TypeCode::Datatype) {
            out = *slot;
            return;
        }
    }
    for (int code = 0; code <= kLastNamedType; ++code) {
        if (equal_fold(name, type_name(static_cast<TypeCode>(code)))) {
            make_datatype(out, static_cast<TypeCode>(code));
            return;
        }
    }
    make_datatype(out, TypeCode::None);  // no such datatype: none!
}

void to_object(Value& out, const Value& v) {
    if (v.type == TypeCode::Block) {
        make_object_value(out, v, nullptr);
        return;
    }
    Value empty;
    make_block(empty, 1);
    make_object_value(out, empty, nullptr);
}

void to_bitset(Value& out, const Value& v) {
    if (v.type == TypeCode::Bitset)
        out = v;
    else
        make_bitset_from(out, v);  // as make bitset!: a string sets its characters
}

}  // namespace

void convert_to(Value& out, TypeCode target, const Value& spec) {
    switch (target) {
        case TypeCode::Logic:
            if (spec.type == TypeCode::Logic)
                out = spec;
            else
                make_logic(out, spec.type != TypeCode::None && spec.type != TypeCode::Unset);
            return;
        case TypeCode::Integer:
            to_integer(out, spec);
            return;
        case TypeCode::Decimal:
            to_decimal(out, spec);
            return;
        case TypeCode::Char:
            to_char(out, spec);
            return;
        case TypeCode::Tuple:
            convert_to_tuple(out, spec);
            return;
        case TypeCode::Pair:
            convert_to_pair(out, spec);
            return;
        case TypeCode::Money:
            to_money(out, spec);
            return;
        case TypeCode::Time:
            to_time(out, spec);
            return;
        case TypeCode::Date:
            to_date(out, spec);
            return;
        case TypeCode::String:
        case TypeCode::File:
        case TypeCode::Url:
        case TypeCode::Email:
        case TypeCode::Issue:
        case TypeCode::Tag:
            to_text(out, target, spec);
            return;
        case TypeCode::Binary:
            to_binary(out, spec);
            return;
        case TypeCode::Block:
            to_block(out, spec);
            return;
        case TypeCode::Paren:
            to_paren(out, spec);
            return;
        case TypeCode::Path:
        case TypeCode::SetPath:
        case TypeCode::GetPath:
        case TypeCode::LitPath:
            to_path(out, target, spec);
            return;
        case TypeCode::Word:
        case TypeCode::SetWord:
        case TypeCode::GetWord:
        case TypeCode::LitWord:
        case TypeCode::Refinement:
            to_word_kind(out, target, spec);
            return;
        case TypeCode::Datatype:
            to_datatype(out, spec);
            return;
        case TypeCode::Object:
            to_object(out, spec);
            return;
        case TypeCode::Bitset:
            to_bitset(out, spec);
            return;
        case TypeCode::Image:
            // A face object renders to a picture; anything else comes back as it is.
            if (!render_face_to_image(out, spec)) out = spec;
            return;
        default:
            // none!, unset!, the function kinds, error!, vector!, the external
            // kinds: nothing to convert, the spec comes back as it is.
            out = spec;
            return;
    }
}

// ---- natives ----------------------------------------------------------------------------

void native_to(Value& result, Value* args, int) {
    if (args[0].type != TypeCode::Datatype) {
        result = args[1];
        return;
    }
    convert_to(result, datatype_code(args[0]), args[1]);
}

#define CONVERT_NATIVE(name, target)                      \
    void native_##name(Value& result, Value* args, int) { \
        convert_to(result, target, args[0]);              \
    }

CONVERT_NATIVE(to_logic, TypeCode::Logic)
CONVERT_NATIVE(to_integer, TypeCode::Integer)
CONVERT_NATIVE(to_decimal, TypeCode::Decimal)
CONVERT_NATIVE(to_char, TypeCode::Char)
CONVERT_NATIVE(to_tuple, TypeCode::Tuple)
CONVERT_NATIVE(to_pair, TypeCode::Pair)
CONVERT_NATIVE(to_string, TypeCode::String)
CONVERT_NATIVE(to_binary, TypeCode::Binary)
CONVERT_NATIVE(to_block, TypeCode::Block)
CONVERT_NATIVE(to_word, TypeCode::Word)
CONVERT_NATIVE(to_set_word, TypeCode::SetWord)
CONVERT_NATIVE(to_get_word, TypeCode::GetWord)
CONVERT_NATIVE(to_lit_word, TypeCode::LitWord)
CONVERT_NATIVE(to_refinement, TypeCode::Refinement)
CONVERT_NATIVE(to_paren, TypeCode::Paren)
CONVERT_NATIVE(to_path, TypeCode::Path)
CONVERT_NATIVE(to_set_path, TypeCode::SetPath)
CONVERT_NATIVE(to_get_path, TypeCode::GetPath)
CONVERT_NATIVE(to_lit_path, TypeCode::LitPath)
CONVERT_NATIVE(to_file, TypeCode::File)
CONVERT_NATIVE(to_url, TypeCode::Url)
CONVERT_NATIVE(to_email, TypeCode::Email)
CONVERT_NATIVE(to_issue, TypeCode::Issue)
CONVERT_NATIVE(to_tag, TypeCode::Tag)
CONVERT_NATIVE(to_object, TypeCode::Object)
CONVERT_NATIVE(to_datatype, TypeCode::Datatype)
CONVERT_NATIVE(to_time, TypeCode::Time)
CONVERT_NATIVE(to_date, TypeCode::Date)
CONVERT_NATIVE(to_money, TypeCode::Money)
CONVERT_NATIVE(to_bitset, TypeCode::Bitset)
// hash!, list!, map! and typeset! stand for block!.
CONVERT_NATIVE(to_hash, TypeCode::Block)
CONVERT_NATIVE(to_list, TypeCode::Block)
CONVERT_NATIVE(to_map, TypeCode::Block)
CONVERT_NATIVE(to_typeset, TypeCode::Block)

#undef CONVERT_NATIVE

// The bytes of a binary seen as a string, without copying: changes through either value
// show in the other.
void native_as_string(Value& result, Value* args, int) {
    const Value& value = args[0];
    if (value.type == TypeCode::Binary)
        make_series_value(result, TypeCode::String, series_of(value), 0);
    else
        result = value;
}

void native_as_binary(Value& result, Value* args, int) {
    const Value& value = args[0];
    if (value.type == TypeCode::String)
        make_series_value(result, TypeCode::Binary, series_of(value), 0);
    else
        result = value;
}

// Eight upper-case hexadecimal digits of the low 32 bits, as an issue!. /size gives that
// many digits instead (1 to 16) of the low bits of the 64-bit number.
void native_to_hex(Value& result, Value* args, int) {
    const Value& value = args[0];
    uint64_t n = 0;
    if (value.type == TypeCode::Integer)
        n = static_cast<uint64_t>(value.p.i);
    else if (value.type == TypeCode::Decimal)
        n = static_cast<uint64_t>(rounded(value.p.d));
    else if (value.type == TypeCode::Char)
        n = static_cast<uint64_t>(value.p.i & 255);
    int digits = 8;
    if (refinement_given(args, "size")) {
        const Value& len = refinement_arg(args, "size");
        int64_t want = len.type == TypeCode::Integer   ? len.p.i
                       : len.type == TypeCode::Decimal ? rounded(len.p.d)
                                                       : 8;
        digits = want < 1 ? 1 : want > 16 ? 16 : static_cast<int>(want);
    }
    char text[17];
    for (int i = digits - 1; i >= 0; --i, n >>= 4) text[i] = "0123456789ABCDEF"[n & 15];
    make_text(result, TypeCode::Issue, std::string_view(text, static_cast<size_t>(digits)));
}
