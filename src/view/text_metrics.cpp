// Text metrics of faces: the width tables, size-text, the caret conversions, textinfo,
// and the description of the native font that draws a face's text.
#include "view/text_metrics.h"

#include <algorithm>
#include <cstring>

#include "core/context.h"
#include "core/series.h"
#include "core/symbols.h"
#include "view/face_fields.h"
#include "view/view_natives.h"

namespace {

// Advances at size 12 (codes 32..126), 6 for every other code.
constexpr uint8_t kWidth12[95] = {
    5,  5,  6,  9,  9,  13, 10, 4,  6,  6,  7, 9,  5, 6,  5,  5,   // 32..47
    9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  5, 5,  9, 9,  9,  9,   // 48..63
    14, 10, 10, 11, 11, 10, 9,  11, 11, 5,  8, 10, 9, 12, 11, 11,  // 64..79
    10, 11, 11, 10, 9,  11, 10, 13, 10, 10, 9, 5,  5, 5,  8,  9,   // 80..95
    6,  9,  9,  8,  9,  9,  5,  9,  9,  5,  5, 8,  5, 12, 9,  9,   // 96..111
    9,  9,  6,  8,  5,  9,  8,  11, 8,  8,  8, 6,  5, 6,  9};      // 112..126

// Advances at size 24 (codes 32..126), 14 for every other code.
constexpr uint8_t kWidth24[95] = {
    9,  10, 13, 15, 15, 23, 19, 8,  10, 10, 11, 16, 9,  10, 9,  9,   // 32..47
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 10, 10, 16, 16, 16, 17,  // 48..63
    25, 19, 19, 19, 19, 18, 17, 21, 19, 9,  15, 19, 17, 22, 19, 21,  // 64..79
    18, 21, 19, 18, 17, 19, 18, 25, 18, 18, 17, 10, 9,  10, 16, 15,  // 80..95
    10, 15, 17, 15, 17, 15, 10, 17, 17, 9,  9,  15, 9,  23, 17, 17,  // 96..111
    17, 17, 11, 15, 10, 17, 15, 21, 15, 15, 14, 11, 9,  11, 16};     // 112..126

// Matches ASCII letters in either case: each byte of `hay` is ORed with 0x20 before the compare,
// so the needle must be given in lower case ("mono" matches "Mono" and "MONO"). An empty needle
// matches at once.
bool contains_folded(std::string_view hay, const char* needle) {
    size_t n = std::strlen(needle);
    if (hay.size() < n) return false;
    for (size_t i = 0; i + n <= hay.size(); ++i) {
        size_t k = 0;
        while (k < n && (hay[i + k] | 0x20) == needle[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

const Value* font_of(const Value& face) {
    return face_field_of(face, view_words().font, TypeCode::Object);
}

// The face's text as a string value, or null.
const Value* text_of(const Value& face) {
    return face_field_of(face, view_words().text, TypeCode::String);
}

// Where a face's text starts: the para's origin plus the font's offset, each 0x0 when its object
// or pair is missing. For example, origin 2x2 and offset 1x0 give 3x2.
Xy text_origin(const Value& face) {
    const ViewWords& w = view_words();
    Xy origin{0, 0}, shift{0, 0};
    if (const Value* para = face_field_of(face, w.para, TypeCode::Object))
        origin = pair_field(*para, w.origin, {0, 0});
    if (const Value* font = font_of(face)) shift = pair_field(*font, w.offset, {0, 0});
    return {origin.x + shift.x, origin.y + shift.y};
}

// The text of a face as bytes from its series head, or false when it is no string.
struct WholeText {
    // Always the head of the series, whatever index the face's string value holds.
    const uint8_t* bytes;
    int64_t length;
    // Kept so that positions passed in can be checked as belonging to this same text.
    Series* series;
};
// Unlike `text_of`, this ignores the string value's own index, so offsets and positions count from
// the first byte of the series.
bool whole_text(const Value& face, WholeText& out) {
    const Value* text = text_of(face);
    if (!text) return false;
    Series* s = series_of(*text);
    out = {s->data.bytes, s->length, s};
    return true;
}

}  // namespace

int char_advance(unsigned char c, int size, bool mono) {
    if (mono) return (7 * size + 6) / 12;
    bool known = c >= 32 && c <= 126;
    if (size <= 19) return ((known ? kWidth12[c - 32] : 6) * size + 6) / 12;
    return ((known ? kWidth24[c - 32] : 14) * size + 12) / 24;
}

// Plain sum of advances, without the 2-pixel overlap that `string_width` and size-text apply. The
// caret functions use it so that carets land on whole-byte boundaries.
int64_t plain_width(const MeasureFont& f, const uint8_t* bytes, int64_t n) {
    int64_t x = 0;
    for (int64_t i = 0; i < n; ++i) x += char_advance(bytes[i], f.size, f.mono);
    return x;
}

// The split at 20 matches the table switch in `char_advance`. For example, size 12 gives
// (168+6)/12 = 14, and size 24 gives (648+12)/24 = 27.
int line_height_of(int size) {
    return size < 20 ? (14 * size + 6) / 12 : (27 * size + 12) / 24;
}

// Starts from size 12, proportional, 14 high. A positive integer font/size replaces the size and
// the height. The font is monospaced when its name contains "courier", "fixed" or "mono" in any
// case.
MeasureFont measure_font_of(const Value& face) {
    const ViewWords& w = view_words();
    MeasureFont f{12, false, 14};
    if (const Value* font = font_of(face)) {
        const Value* size = face_field_of(*font, w.size, TypeCode::Integer);
        // Sizes past any screen would only overflow the arithmetic.
        if (size && size->p.i > 0) {
            f.size = static_cast<int>(std::min<int64_t>(size->p.i, 10000));
            f.line_height = line_height_of(f.size);
        }
        if (const Value* name = face_field(*font, w.name); name && is_text(*name)) {
            std::string_view n = text_from_index(*name);
            f.mono = contains_folded(n, "courier") || contains_folded(n, "fixed") ||
                     contains_folded(n, "mono");
        }
    }
    return f;
}

// Each byte after the first overlaps its neighbour by 2 pixels. For example, "AA" at size 12 is 10
// + (10-2) = 18.
int64_t string_width(const MeasureFont& f, std::string_view bytes) {
    int64_t width = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        int adv = char_advance(static_cast<unsigned char>(bytes[i]), f.size, f.mono);
        width += std::max(0, i == 0 ? adv : adv - 2);
    }
    return width;
}

// Defaults to Arial at height 12 with no styles. When there is no font object, only these defaults
// are returned.
FontSpec font_spec_of(const Value& face) {
    const ViewWords& w = view_words();
    FontSpec spec{};
    std::strcpy(spec.name, "Arial");
    spec.height = 12;
    const Value* font = font_of(face);
    if (!font) return spec;
    if (const Value* name = face_field(*font, w.name); name && is_text(*name)) {
        std::string_view n = text_from_index(*name);
        // Cuts the name at its first NUL, or at 127 bytes when there is none (npos loses the min),
        // so the terminator always fits in the 128-byte array.
        n = n.substr(0, std::min<size_t>(n.find('\0'), 127));
        std::memcpy(spec.name, n.data(), n.size());
        spec.name[n.size()] = 0;
    }
    // The height is clamped to 6..1000. For example, a size of 2 asks for 6.
    if (const Value* size = face_field_of(*font, w.size, TypeCode::Integer))
        spec.height = static_cast<int>(std::clamp<int64_t>(size->p.i, 6, 1000));
    // Only words count. "bold", "italic" and "underline" each set their flag, and any other word
    // is ignored. Repeats are harmless.
    auto style_word = [&](const Value& v) {
        if (v.type != TypeCode::Word) return;
        std::string_view s = word_name(v);
        if (s == "bold") spec.bold = true;
        if (s == "italic") spec.italic = true;
        if (s == "underline") spec.underline = true;
    };
    // The style is either a single word or a block of words, and the flags add up over the block.
    if (const Value* style = face_field(*font, w.font_style)) {
        if (style->type == TypeCode::Block) {
            for (int64_t i = 0; i < length_from_index(*style); ++i)
                style_word(cells_at_index(*style)[i]);
        } else {
            style_word(*style);
        }
    }
    return spec;
}

// size-text face: the pixel size of the face's text, wrapped as the face's para says.
void native_size_text(Value& result, Value* args, int) {
    const Value& face = args[0];
    const ViewWords& w = view_words();
    MeasureFont f = measure_font_of(face);
    std::string_view text;
    if (const Value* t = text_of(face)) text = text_from_index(*t);

    int64_t tabs = 40;
    int64_t wrap_width = -1;  // no wrapping
    if (const Value* para = face_field_of(face, w.para, TypeCode::Object)) {
        // A tab width of 0 or below would divide by zero; such a para keeps the default.
        if (const Value* t = face_field_of(*para, w.tabs, TypeCode::Integer); t && t->p.i > 0)
            tabs = t->p.i;
        const Value* wrap = face_field_of(*para, w.wrap, TypeCode::Logic);
        const Value* size = face_field_of(face, w.size, TypeCode::Pair);
        // Wrapping needs para/wrap set and a face width above 8. The room is the width less the
        // origin and margin x, never under 16.
        if (wrap && wrap->p.i && size && size->p.xy[0] > 8) {
            Xy origin = pair_field(*para, w.origin, {0, 0});
            Xy margin = pair_field(*para, w.margin, {0, 0});
            wrap_width = std::max<int64_t>(16, size->p.xy[0] - origin.x - margin.x);
        }
    }

    auto adv = [&](size_t i) {
        return char_advance(static_cast<unsigned char>(text[i]), f.size, f.mono);
    };
    int64_t width = 0, widest = 0, lines = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            widest = std::max(widest, width);
            width = 0;
            ++lines;
            line_start = i + 1;
        } else if (c == '\t') {
            // Jumps to the next multiple of `tabs`: for example, width 50 with tabs 40 gives 80. A
            // width that is already a multiple still moves a full stop.
            width = tabs * (width / tabs + 1);
        } else if (width <= 0) {
            width += std::max(0, adv(i));
        } else {
            int64_t reduced = std::max(0, adv(i) - 2);
            width += reduced;
            // The line is now too wide. Break after the last space since the line start, so the
            // bytes from the space up to the current one move down. With no space, break before
            // the current byte.
            if (wrap_width >= 0 && width > wrap_width) {
                size_t space = i;
                while (space > line_start && text[space - 1] != ' ') --space;
                int64_t carried = 0;  // plain advances of the bytes that move down
                if (space > line_start) {
                    for (size_t k = space; k < i; ++k) carried += std::max(0, adv(k));
                    // The width kept for the finished line drops the carried bytes and the current
                    // byte at their plain advances.
                    widest = std::max(widest, width - carried - std::max(0, adv(i)));
                    line_start = space;
                } else {
                    widest = std::max(widest, width - reduced);
                    line_start = i;
                }
                ++lines;
                // The new line starts with the moved bytes and the current byte, so it is positive
                // and later bytes overlap.
                width = carried + reduced;
            }
        }
    }
    make_pair(result, std::max(widest, width), f.line_height * lines);
}

// caret-to-offset face offset: where the caret before a position of the text is drawn.
void native_caret_to_offset(Value& result, Value* args, int) {
    const Value& face = args[0];
    const Value& position = args[1];
    WholeText t;
    if (!whole_text(face, t)) return make_pair(result, 0, 0);
    Xy origin = text_origin(face);
    int64_t k;
    if (has_series(position) && series_of(position) == t.series)
        k = index_of(position);
    else if (position.type == TypeCode::Integer)
        k = position.p.i - 1;
    else
        return make_pair(result, origin.x, origin.y);
    k = std::clamp<int64_t>(k, 0, t.length);
    MeasureFont f = measure_font_of(face);
    int64_t feeds = 0, line_start = 0;
    for (int64_t i = 0; i < k; ++i)
        if (t.bytes[i] == '\n') ++feeds, line_start = i + 1;
    int64_t x = plain_width(f, t.bytes + line_start, k - line_start);
    make_pair(result, x + origin.x, feeds * f.line_height + origin.y);
}

// offset-to-caret face offset: the text at the caret position nearest to a point.
void native_offset_to_caret(Value& result, Value* args, int) {
    const Value& face = args[0];
    const Value& point = args[1];
    WholeText t;
    if (!whole_text(face, t)) {
        const Value* text = face_field(face, view_words().text);
        if (text)
            result = *text;
        else
            make_none(result);
        return;
    }
    Xy origin = text_origin(face);
    MeasureFont f = measure_font_of(face);
    // A point above the origin clamps to row 0. Rows past the end stop at the end of the text.
    int64_t row = std::max<int64_t>(0, point.p.xy[1] - origin.y) / f.line_height;
    int64_t i = 0;
    while (row > 0 && i < t.length) {
        if (t.bytes[i++] == '\n') --row;
    }
    int64_t x = point.p.xy[0] - origin.x, width = 0;
    while (i < t.length && t.bytes[i] != '\n') {
        int adv = char_advance(t.bytes[i], f.size, f.mono);
        // The caret goes before a byte while the point is left of that byte's middle. For example,
        // with advance 9 and width 0, x=3 stays before the byte and x=4 passes it.
        if (x < width + adv / 2) break;
        width += adv;
        ++i;
    }
    make_series_value(result, TypeCode::String, t.series, static_cast<uint32_t>(i));
}

// textinfo face line-info line: where a line of the text starts, its length and size.
void native_textinfo(Value& result, Value* args, int) {
    make_none(result);
    const Value& face = args[0];
    const Value& info = args[1];
    const Value& line = args[2];
    WholeText t;
    if (!whole_text(face, t) || info.type != TypeCode::Object) return;
    // The line wanted: a number, or the line that holds a position of the text.
    int64_t wanted = 0;
    if (line.type == TypeCode::Integer) {
        wanted = std::max<int64_t>(0, line.p.i);
    } else if (has_series(line) && series_of(line) == t.series) {
        int64_t at = std::min<int64_t>(index_of(line), t.length);
        for (int64_t i = 0; i < at; ++i)
            if (t.bytes[i] == '\n') ++wanted;
    }
    int64_t start = 0;
    for (int64_t i = 0; i < t.length && wanted > 0; ++i) {
        if (t.bytes[i] == '\n') {
            start = i + 1;
            --wanted;
        }
    }
    // Past the last line the count simply runs out on the last line.
    int64_t end = start;
    while (end < t.length && t.bytes[end] != '\n') ++end;
    MeasureFont f = measure_font_of(face);
    const ViewWords& w = view_words();
    Xy origin = text_origin(face);
    Value v;
    make_series_value(v, TypeCode::String, t.series, static_cast<uint32_t>(start));
    set_face_field(info, w.start, v);
    make_integer(v, end - start);
    set_face_field(info, w.num_chars, v);
    make_pair(v, origin.x, origin.y);
    set_face_field(info, w.offset, v);
    // The size uses the plain width, matching the caret functions rather than size-text.
    make_pair(v, plain_width(f, t.bytes + start, end - start), f.line_height);
    set_face_field(info, w.size, v);
}
