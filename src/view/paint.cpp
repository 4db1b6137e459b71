// On-screen painting: window backgrounds, canvases with every face nested in them,
// owner-drawn push buttons, and images blended onto the window. The steps of painting a
// face run in a fixed order: effects read, background, colour, gradient, arrow, DRAW,
// edge, image, text, pane. Widths are measured with the fixed metric tables; glyphs are
// drawn with the native font.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/series.h"
#include "core/symbols.h"
#include "graphics/draw.h"
#include "graphics/face_render.h"
#include "graphics/image.h"
#include "graphics/raster.h"
#include "text/mold.h"
#include "view/text_metrics.h"
#include "view/view_state.h"

namespace {

using platform::Painter;
using Colour = platform::Rgb;

// Paints a face tree onto a platform painter. paint_canvas resets the per-paint counters and sets
// the canvas globals, then calls paint_face. paint_face paints one face's own layers, and
// paint_pane goes down into its children through paint_sub_face, which clips to each child and
// calls paint_face again. The shared counters g_nesting and g_painted bound this recursion through
// kNestingLimit and kFaceWalkBudget. Only the top face of a canvas paints what lies beneath it:
// the window background, then earlier overlapping canvases. paint_button draws a bevelled push
// button on its own, without any of that machinery.
constexpr Colour kBackground = {224, 224, 224};
constexpr Colour kEdge = {110, 120, 130};
constexpr Colour kButtonFace = {212, 208, 200};
constexpr Colour kButtonLight = {218, 221, 223};
constexpr Colour kButtonDark = {55, 60, 65};
constexpr Colour kDisabledText = {120, 120, 120};
constexpr Colour kHighlight = {255, 240, 120};  // selected text being edited
// paint_pane paints no children once g_nesting reaches this depth, so a face nested 11 deep shows
// no pane.
constexpr int kNestingLimit = 11;
// The most times a function pane is called for children in one paint of a face.
constexpr int kIteratedLimit = 600;

// Zero only while the canvas's own face paints; paint_face paints the underlying background only
// at depth zero, and both paint_sub_face and paint_faces_below raise it around their work.
int g_nesting = 0;
// Reset by paint_canvas and raised for every object paint_sub_face sees, including ones it then
// skips as hidden, empty or out of range.
int g_painted = 0;  // sub-faces painted in this paint of a canvas
// The canvas being painted and its window, while a window's canvas paints.
ControlRecord* g_canvas = nullptr;
// Set only for the length of paint_canvas and cleared afterwards; paint_faces_below does nothing
// while either pointer is null.
WindowRecord* g_canvas_window = nullptr;

// Takes the first three bytes of the tuple as red, green and blue; any further bytes are ignored.
Colour colour_of(const Value& tuple) {
    return {tuple.p.bytes[0], tuple.p.bytes[1], tuple.p.bytes[2]};
}

// Leaves out untouched when the field is missing or not a tuple, so callers preset their default
// colour and may ignore the result.
bool tuple_field(const Value& object, const FaceWord& word, Colour& out) {
    const Value* v = face_field_of(object, word, TypeCode::Tuple);
    if (v) out = colour_of(*v);
    return v != nullptr;
}

// Folded symbol ids of the effect words, compared with fold_of of each word in an effect block.
struct EffectWords {
    uint32_t fit, tile, tile_view, emboss, colorize, gradient, arrow, rotate;
};
// Built once, on first use, by interning each name; later calls return the same table.
const EffectWords& effect_words() {
    static const EffectWords w = [] {
        auto f = [](const char* n) { return fold_of_symbol(intern(n)); };
        return EffectWords{f("fit"),      f("tile"),     f("tile-view"), f("emboss"),
                           f("colorize"), f("gradient"), f("arrow"),     f("rotate")};
    }();
    return w;
}

// Defaults stand for any effect word that is absent; ratio is the arrow's share of half the
// shorter side of the face.
struct Effects {
    bool fit = false, tile = false, emboss = false;
    bool gradient = false;
    Colour from{}, to{};
    bool arrow = false;
    Colour arrow_colour{0, 0, 0};
    double ratio = 0.7;
    int64_t rotation = 0;
};

// Accepts integers and decimals only; on any other type it returns false and leaves out unchanged.
bool number_of(const Value& v, double& out) {
    if (v.type == TypeCode::Integer)
        out = static_cast<double>(v.p.i);
    else if (v.type == TypeCode::Decimal)
        out = v.p.d;
    else
        return false;
    return true;
}

// Scans the block from its current index. Non-word cells and unknown words are skipped, and each
// known word takes only the arguments of the right type that follow it. A missing or non-block
// effect gives the defaults.
Effects read_effects(const Value* effect) {
    Effects e;
    if (!effect || effect->type != TypeCode::Block) return e;
    const EffectWords& w = effect_words();
    const Value* cells = cells_at_index(*effect);
    int64_t n = length_from_index(*effect);
    for (int64_t i = 0; i < n;) {
        const Value& v = cells[i++];
        if (v.type != TypeCode::Word) continue;
        uint32_t f = fold_of(v);
        if (f == w.fit) {
            e.fit = true;
        } else if (f == w.tile || f == w.tile_view) {
            e.tile = true;
        } else if (f == w.emboss) {
            e.emboss = true;
        } else if (f == w.colorize) {
            // colorize has no effect here; only its next cell, of any type, is skipped, so that
            // cell is not read as a word.
            if (i < n) ++i;
        } else if (f == w.gradient) {
            // A leading pair is passed over. If two tuples do not follow, gradient stays off and
            // the cells after it are scanned as words.
            if (i < n && cells[i].type == TypeCode::Pair) ++i;
            if (i + 1 < n && cells[i].type == TypeCode::Tuple &&
                cells[i + 1].type == TypeCode::Tuple) {
                e.gradient = true;
                e.from = colour_of(cells[i]);
                e.to = colour_of(cells[i + 1]);
                i += 2;
            }
        } else if (f == w.arrow) {
            e.arrow = true;
            if (i < n && cells[i].type == TypeCode::Tuple) e.arrow_colour = colour_of(cells[i++]);
            double d;
            if (i < n && number_of(cells[i], d)) {
                // A number over 1 is read as a percentage: 70 gives 0.7, while 0.5 stays 0.5.
                e.ratio = d > 1 ? d / 100 : d;
                ++i;
            }
            // rotate counts only right after arrow and its optional colour and size, as in arrow
            // 255.0.0 50 rotate 90.
            if (i + 1 < n && cells[i].type == TypeCode::Word && fold_of(cells[i]) == w.rotate &&
                number_of(cells[i + 1], d)) {
                // The angle is truncated toward zero and clamped to plus or minus 1e9 degrees so
                // the integer conversion cannot overflow.
                e.rotation = static_cast<int64_t>(std::clamp(std::trunc(d), -1e9, 1e9));
                i += 2;
            }
        }
    }
    return e;
}

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The result is clamped to plus or
// minus 1e9 before the cast.
int round_away(double v) {
    double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    return static_cast<int>(std::clamp(r, -1e9, 1e9));
}

// Premultiplied blue, green, red, opacity rows from an image's red, green, blue,
// transparency ones.
std::vector<uint8_t> premultiplied(const ImageBuffer* image) {
    // Four bytes per pixel in and out. Byte 3 of the source is transparency, so 0 is opaque: with
    // transparency 55, opacity is 200 and a red of 200 becomes 200*200/255 = 156.
    int64_t n = image_pixel_total(image);
    std::vector<uint8_t> out(static_cast<size_t>(n) * 4);
    const uint8_t* s = image->pixels;
    for (int64_t i = 0; i < n; ++i, s += 4) {
        int o = 255 - s[3];
        uint8_t* d = &out[static_cast<size_t>(i) * 4];
        d[0] = static_cast<uint8_t>(s[2] * o / 255);
        d[1] = static_cast<uint8_t>(s[1] * o / 255);
        d[2] = static_cast<uint8_t>(s[0] * o / 255);
        d[3] = static_cast<uint8_t>(o);
    }
    return out;
}

void blit_image(Painter& p, const ImageBuffer* image, int x, int y, int w, int h) {
    // An image without pixels, or an empty target rectangle, draws nothing.
    if (!image_has_pixels(image) || w <= 0 || h <= 0) return;
    std::vector<uint8_t> pixels = premultiplied(image);
    p.blit(p.impl, pixels.data(), image->width, image->height, x, y, w, h);
}

// Draws the face image in one of three layouts: tiled, stretched over the face, or centred at its
// own size.
void paint_image(Painter& p, const ImageBuffer* source, const Effects& e, int W, int H) {
    if (!image_has_pixels(source)) return;
    const ImageBuffer* image = source;
    // Emboss works on a copy, so the face's own image is left as it was.
    if (e.emboss) {
        ImageBuffer* copy = make_image_from_pixels(source->width, source->height, source->pixels);
        if (!copy) return;
        emboss(copy);
        image = copy;
    }
    int iw = image->width, ih = image->height;
    // The image is premultiplied once and blitted at its own size, in steps of its width and
    // height from the top left, until the face is covered.
    if (e.tile) {
        std::vector<uint8_t> pixels = premultiplied(image);
        for (int64_t y = 0; y < H; y += ih)
            for (int64_t x = 0; x < W; x += iw)
                p.blit(p.impl, pixels.data(), iw, ih, static_cast<int>(x), static_cast<int>(y), iw,
                       ih);
    } else if (e.fit || (W >= iw && H >= ih)) {
        blit_image(p, image, 0, 0, W, H);
    } else {
        blit_image(p, image, (W - iw) / 2, (H - ih) / 2, iw, ih);
    }
}

// ---- text --------------------------------------------------------------------------

struct TextLine {
    // The line after tab expansion, with its width as measured by paint_text's width_of.
    std::string bytes;
    int64_t width;
};

// The caret and the highlighted text of the focal face (the positions of system/view in
// its text), drawn for the text edited on canvases: the highlight under the text lines,
// the caret over them. Lines are the text's line feeds; x is the sum of plain advances,
// as the caret functions of the metrics place it.
struct EditMarks {
    // highlight_on holds only when both ends were found and differ; from is then below to.
    bool caret_on = false, highlight_on = false;
    int64_t caret = 0, from = 0, to = 0;  // byte positions from the text's own position
};

// Marks come only for the focal face with string text. A position counts only when the view's
// string shares the text's series; it is taken relative to the text's index and clamped to its
// length. For example, text at index 3 and the caret at index 8 give caret 5.
EditMarks edit_marks(const Value& face, const Value* text) {
    EditMarks m;
    if (!text || text->type != TypeCode::String || !same_object(face, focal_face())) return m;
    const ViewWords& w = view_words();
    Value view = view_object();
    auto position = [&](const FaceWord& word, int64_t& out) {
        const Value* v = face_field_of(view, word, TypeCode::String);
        if (!v || series_of(*v) != series_of(*text)) return false;
        out = std::clamp<int64_t>(index_of(*v) - index_of(*text), 0, length_from_index(*text));
        return true;
    };
    m.caret_on = position(w.caret, m.caret);
    int64_t a = 0, b = 0;
    // Equal ends give no highlight.
    if (position(w.highlight_start, a) && position(w.highlight_end, b) && a != b) {
        m.highlight_on = true;
        m.from = std::min(a, b);
        m.to = std::max(a, b);
    }
    return m;
}

// The highlight (under the text) or the caret (over it).
void paint_marks(Painter& p, const EditMarks& m, bool caret, const std::string& text,
                 const MeasureFont& mf, int64_t x0, int64_t y0, int line_height, Colour colour) {
    // Finds the row by counting line feeds before byte k, and x by the plain width of that row's
    // bytes before k. Wrapped rows are not taken into account.
    auto at = [&](int64_t k, int64_t& x, int64_t& y) {
        int64_t row = 0, start = 0;
        for (int64_t i = 0; i < k; ++i)
            if (text[static_cast<size_t>(i)] == '\n') ++row, start = i + 1;
        x = x0 + plain_width(mf, reinterpret_cast<const uint8_t*>(text.data()) + start, k - start);
        y = y0 + row * line_height;
    };
    // Keeps coordinates within plus or minus 100000 before the int conversion.
    auto clamp = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, -100000, 100000));
    };
    if (!caret && m.highlight_on) {
        // One band per line of the range; a line end inside it shows as a space's width.
        int64_t k = m.from;
        // For "ab\ncd" with from 1 and to 4, the first band covers byte 1 up to the feed plus a
        // space's width. k then skips the feed, and the second band covers bytes 3 to 4.
        while (k < m.to) {
            size_t feed = text.find('\n', static_cast<size_t>(k));
            int64_t end = feed == std::string::npos ? m.to : std::min<int64_t>(m.to, feed);
            int64_t xa, ya, xb, yb;
            at(k, xa, ya);
            at(end, xb, yb);
            if (end < m.to) xb += char_advance(' ', mf.size, mf.mono);
            if (xb > xa)
                p.fill_rect(p.impl, clamp(xa), clamp(ya), clamp(xb - xa), line_height, kHighlight);
            k = end + 1;
        }
    }
    // The caret is one pixel wide and a line tall, in the text colour.
    if (caret && m.caret_on) {
        int64_t x, y;
        at(m.caret, x, y);
        p.fill_rect(p.impl, clamp(x), clamp(y), 1, line_height, colour);
    }
}

void paint_text(Painter& p, const Value& face, platform::Font font, int W, int H) {
    const ViewWords& w = view_words();
    const Value* text_field = face_field(face, w.text);
    std::string text = face_text(text_field, SIZE_MAX);
    // A face flagged hide (a password field) shows a star for every character.
    if (face_flagged(face, w.hide))
        for (char& c : text)
            if (c != '\n') c = '*';
    // Stars replace bytes one for one, so the byte positions of the marks still fit the shown
    // text.
    EditMarks marks = edit_marks(face, text_field);
    // Empty text still paints when the caret is on, so an empty field shows its caret.
    if (text.empty() && !marks.caret_on) return;
    const Value* fontv = face_field_of(face, w.font, TypeCode::Object);
    // An empty value stands in for a missing font object, so every font lookup below finds nothing
    // and keeps its default.
    Value none{};
    const Value& fobj = fontv ? *fontv : none;

    Colour colour{0, 0, 0}, shadow_colour{0, 0, 0};
    // The shadow is a quarter of the text colour, so (200,100,40) casts (50,25,10). With no font
    // colour, both stay black.
    if (tuple_field(fobj, w.color, colour))
        shadow_colour = {static_cast<uint8_t>(colour.r / 4), static_cast<uint8_t>(colour.g / 4),
                         static_cast<uint8_t>(colour.b / 4)};

    Xy origin{0, 0}, margin{0, 0};
    int64_t tabs = 40;
    bool wrap = false;
    Xy scroll{0, 0};
    // Without para, origin and margin are 0,0 and wrap is off. With para, both default to 2,2 and
    // wrap is on unless para/wrap is a false logic. Only a positive integer replaces the tab stop
    // of 40.
    if (const Value* para = face_field_of(face, w.para, TypeCode::Object)) {
        origin = pair_field(*para, w.origin, {2, 2});
        margin = pair_field(*para, w.margin, {2, 2});
        if (const Value* t = face_field_of(*para, w.tabs, TypeCode::Integer); t && t->p.i > 0)
            tabs = t->p.i;
        const Value* wr = face_field_of(*para, w.wrap, TypeCode::Logic);
        wrap = wr ? wr->p.i != 0 : true;
        // Text scrolled inside its face (para/scroll) moves with it.
        scroll = pair_field(*para, w.scroll, {0, 0});
    }
    // 0 is left or top, 1 is centre or middle, 2 is right or bottom; any other word counts as 0.
    uint32_t align = 0, valign = 0;
    if (const Value* a = face_field(fobj, w.align); a && a->type == TypeCode::Word) {
        std::string_view s = word_name(*a);
        align = s == "center" ? 1 : s == "right" ? 2 : 0;
    }
    if (const Value* a = face_field(fobj, w.valign); a && a->type == TypeCode::Word) {
        std::string_view s = word_name(*a);
        valign = s == "middle" ? 1 : s == "bottom" ? 2 : 0;
    }
    Xy shadow = pair_field(fobj, w.shadow, {0, 0});
    bool shadow_on = shadow.x != 0 || shadow.y != 0;

    // Lines are at least 6 pixels tall. Width 100 with origin 2 and margin 2 leaves avail 96, and
    // avail is never below 8.
    int line_height = std::max(6, p.line_height(p.impl, font));
    int64_t avail = std::max<int64_t>(8, W - origin.x - margin.x);
    MeasureFont mf = measure_font_of(face);
    // Text edited on a canvas is laid out by the caret measure (full advances), so the caret
    // and the selection fall between the letters; other text by the width size-text gives.
    const Value* feel = face_field_of(face, w.feel, TypeCode::Object);
    const Value* edit = text_edit_feel();
    const bool caret_measure = feel && edit && same_object(*feel, *edit);
    auto width_of = [&](std::string_view s) {
        if (caret_measure)
            return plain_width(mf, reinterpret_cast<const uint8_t*>(s.data()),
                               static_cast<int64_t>(s.size()));
        return string_width(mf, s);
    };
    // A space measured as under one pixel wide counts as 4.
    int64_t space = width_of(" ");
    if (space < 1) space = 4;

    std::vector<TextLine> lines;
    size_t start = 0;
    // Uses <= so a trailing line feed gives a final empty line ("ab\n" gives "ab" and ""), and
    // empty text gives one empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Tabs become spaces up to the next stop, every character at its full advance.
        std::string line;
        int64_t run = 0;
        for (size_t i = start; i < end; ++i) {
            char c = text[i];
            if (c == '\t') {
                // With stops every 40 and run at 50, spaces are added until run reaches 80. At
                // least one space is always added, so at run 40 it also goes on to 80.
                int64_t stop = (run / tabs + 1) * tabs;
                do {
                    line += ' ';
                    run += space;
                } while (run < stop);
            } else {
                line += c;
                run += char_advance(static_cast<unsigned char>(c), mf.size, mf.mono);
            }
        }
        // Lines kept unwrapped, or ones that already fit, are stored whole.
        if (!wrap || width_of(line) <= avail) {
            lines.push_back({line, width_of(line)});
        } else {
            size_t seg = 0;
            while (seg < line.size()) {
                // i grows while bytes seg to i inclusive still fit, so each segment takes at least
                // one byte.
                size_t i = seg + 1;
                while (i < line.size() &&
                       width_of(std::string_view(line).substr(seg, i + 1 - seg)) <= avail)
                    ++i;
                // The rest of the line fits and becomes the last segment.
                if (i >= line.size()) {
                    std::string_view rest = std::string_view(line).substr(seg);
                    lines.push_back({std::string(rest), width_of(rest)});
                    break;
                }
                // Past the width at byte i: break at the last space after the segment
                // start, else before byte i, else after the first byte.
                size_t cut = line.rfind(' ', i);
                if (cut == std::string::npos || cut <= seg) cut = i > seg ? i : seg + 1;
                std::string_view part = std::string_view(line).substr(seg, cut - seg);
                lines.push_back({std::string(part), width_of(part)});
                // After a cut, the spaces at the break are dropped, so the next segment starts on
                // a non-space.
                seg = cut;
                while (seg < line.size() && line[seg] == ' ') ++seg;
            }
        }
        // The last line ends the loop; otherwise the next one starts after the feed.
        if (end >= text.size()) break;
        start = end + 1;
    }

    int64_t total = int64_t{line_height} * static_cast<int64_t>(lines.size());
    int64_t y = origin.y;
    // Middle example: H 100, origin.y 2, margin.y 2 and total 48 give 2 + (100-2-2-48)/2 = 26. The
    // block never starts above origin.y, even when it is taller than the face.
    if (valign == 1) y = std::max(origin.y, origin.y + (H - origin.y - margin.y - total) / 2);
    if (valign == 2) y = std::max(origin.y, H - margin.y - total);
    // Scrolling shifts the whole block; first_y keeps the top row for both passes of the marks.
    y += scroll.y;
    const int64_t first_y = y;
    // The highlight is drawn before the lines so the text stays on top of it.
    paint_marks(p, marks, false, text, mf, origin.x + scroll.x, first_y, line_height, kHighlight);
    for (const TextLine& line : lines) {
        // Lines starting below the face are not drawn; the ones before them still are.
        if (y > H) break;
        int64_t x = origin.x + scroll.x;
        // Alignment uses avail, not W: a 40 wide line in avail 96 centres at x + 28.
        if (align == 1) x += (avail - line.width) / 2;
        if (align == 2) x += avail - line.width;
        int n = static_cast<int>(line.bytes.size());
        int xi = static_cast<int>(std::clamp<int64_t>(x, -100000, 100000));
        int yi = static_cast<int>(std::clamp<int64_t>(y, -100000, 100000));
        int wi = static_cast<int>(std::clamp<int64_t>(line.width, 0, 100000));
        // The shadow goes first, offset by font/shadow, so the text covers it.
        if (shadow_on)
            p.text_fitted(p.impl, font, line.bytes.data(), n,
                          static_cast<int>(std::clamp<int64_t>(xi + shadow.x, -100000, 100000)),
                          static_cast<int>(std::clamp<int64_t>(yi + shadow.y, -100000, 100000)), wi,
                          shadow_colour);
        p.text_fitted(p.impl, font, line.bytes.data(), n, xi, yi, wi, colour);
        y += line_height;
    }
    paint_marks(p, marks, true, text, mf, origin.x + scroll.x, first_y, line_height, colour);
}

// ---- faces -------------------------------------------------------------------------

void paint_face(const Value& face, int kind, platform::Font font, Painter& p, int W, int H,
                const Value* window, int canvas_top);
void paint_faces_below(Painter& p, int W, int H);

// Paints one child clipped to its own offset and size, in a frame whose origin is its offset. It
// is painted as a canvas with no window, so its text is drawn and, being nested, no background
// under it.
void paint_sub_face(const Value& sub, const Value& parent, Painter& p) {
    const ViewWords& w = view_words();
    // Each object counts toward kFaceWalkBudget before the other checks, so skipped faces also use
    // up the budget.
    if (sub.type != TypeCode::Object || ++g_painted > kFaceWalkBudget) return;
    if (const Value* v = face_field_of(sub, w.visible, TypeCode::Logic); v && !v->p.i) return;
    const Value* size = face_field_of(sub, w.size, TypeCode::Pair);
    if (!size || size->p.xy[0] <= 0 || size->p.xy[1] <= 0) return;
    Xy at = pair_field(sub, w.offset, {0, 0});
    if (const Value* ps = face_field_of(parent, w.size, TypeCode::Pair))
        if (at.x >= ps->p.xy[0] || at.y >= ps->p.xy[1]) return;
    if (view_debug()) {
        std::string text = face_text(face_field(sub, w.text));
        std::printf("[child-draw] depth=%d text=%s pane=%d size=%dx%d off=%dx%d\n", g_nesting,
                    text.empty() ? "?" : text.c_str(), face_field(sub, w.pane) ? 1 : 0,
                    static_cast<int>(size->p.xy[0]), static_cast<int>(size->p.xy[1]),
                    static_cast<int>(at.x), static_cast<int>(at.y));
    }
    // The redraw handler gets the face, the word draw and 0. Size is read again after it runs,
    // since the handler can change the face.
    if (const Value* redraw = feel_handler(sub, w.redraw)) {
        Value args[3], ignored;
        args[0] = sub;
        make_word(args[1], TypeCode::Word, "draw");
        make_integer(args[2], 0);
        call_handler(ignored, *redraw, args, 3);
        size = face_field_of(sub, w.size, TypeCode::Pair);
        if (!size || size->p.xy[0] <= 0 || size->p.xy[1] <= 0) return;
    }
    // The size is capped at 100000 per side before the int conversion.
    int W = static_cast<int>(std::min<int64_t>(size->p.xy[0], 100000));
    int H = static_cast<int>(std::min<int64_t>(size->p.xy[1], 100000));
    p.save(p.impl);
    p.enter(p.impl, static_cast<int>(std::clamp<int64_t>(at.x, -100000, 100000)),
            static_cast<int>(std::clamp<int64_t>(at.y, -100000, 100000)), W, H);
    // Each child gets its own native font, deleted once its painting is restored.
    platform::Font font = create_face_font(sub);
    ++g_nesting;
    paint_face(sub, kKindCanvas, font, p, W, H, nullptr, 0);
    --g_nesting;
    p.restore(p.impl);
    backend().delete_font(font);
}

// A window's faces are canvases side by side, each painting its own area. Where a face
// has no colour of its own, what lies under it shows through: the window's background,
// then the faces before it in the window that overlap it (a backdrop, a box).
void paint_faces_below(Painter& p, int W, int H) {
    // Paints the canvases that come before this one in the window's control list and overlap it,
    // so a canvas without colour shows them through.
    if (!g_canvas || !g_canvas_window) return;
    const ViewWords& w = view_words();
    Xy at = pair_field(g_canvas->face, w.offset, {0, 0});
    bool entered = false;
    for (ControlRecord* c = g_canvas_window->controls; c && c != g_canvas; c = c->next) {
        if (c->kind != kKindCanvas) continue;
        const Value* size = face_field_of(c->face, w.size, TypeCode::Pair);
        if (!size) continue;
        Xy o = pair_field(c->face, w.offset, {0, 0});
        // The test is in window coordinates. For a canvas at 100,50 sized 80x40, a face at 90,60
        // sized 20x20 overlaps; rectangles that only touch at an edge do not.
        if (o.x >= at.x + W || o.y >= at.y + H || o.x + size->p.xy[0] <= at.x ||
            o.y + size->p.xy[1] <= at.y)
            continue;
        // The frame is shifted back by the canvas offset, so the faces' own window offsets land in
        // the right place. It is entered once, for the first overlap only.
        if (!entered) {
            // From here on, window coordinates.
            p.save(p.impl);
            p.enter(p.impl, static_cast<int>(std::clamp<int64_t>(-at.x, -100000, 100000)),
                    static_cast<int>(std::clamp<int64_t>(-at.y, -100000, 100000)),
                    static_cast<int>(std::clamp<int64_t>(at.x + W, 0, 200000)),
                    static_cast<int>(std::clamp<int64_t>(at.y + H, 0, 200000)));
            entered = true;
        }
        ++g_nesting;
        // The faces are painted as children of the window face, so the window's size bounds them.
        paint_sub_face(c->face, g_canvas_window->face, p);
        --g_nesting;
    }
    if (entered) p.restore(p.impl);
}

// The pane may be a block of faces, a single face, or a function called with the face and 1, 2,
// and so on, each call returning the next child.
void paint_pane(const Value& face, Painter& p) {
    if (g_nesting >= kNestingLimit) return;
    const Value* field = face_field(face, view_words().pane);
    if (!field) return;
    Value pane = *field;
    if (pane.type == TypeCode::Block) {
        for (int64_t i = 0; i < length_from_index(pane); ++i) {
            Value sub = cells_at_index(pane)[i];
            paint_sub_face(sub, face, p);
        }
    } else if (pane.type == TypeCode::Object) {
        paint_sub_face(pane, face, p);
    } else if (pane.type == TypeCode::Function || pane.type == TypeCode::Native) {
        // Calls stop at the first failure or non-object result, or after kIteratedLimit children.
        for (int n = 1; n <= kIteratedLimit; ++n) {
            Value args[2], sub;
            args[0] = face;
            make_integer(args[1], n);
            bool ok = call_handler(sub, pane, args, 2);
            if (view_debug()) {
                const ViewWords& w = view_words();
                std::string text = face_text(face_field(sub, w.text));
                auto formed = [&](const FaceWord& word) {
                    const Value* v = face_field_of(sub, word, TypeCode::Pair);
                    return v ? mold_to_text(*v) : std::string("?");
                };
                std::printf("[pane-draw] id=%d ok=%d type=%d text=%s size=%s off=%s\n", n,
                            ok ? 1 : 0, static_cast<int>(sub.type),
                            text.empty() ? "?" : text.c_str(), formed(w.size).c_str(),
                            formed(w.offset).c_str());
            }
            if (!ok || sub.type != TypeCode::Object) break;
            paint_sub_face(sub, face, p);
        }
    }
}

void paint_face(const Value& face, int kind, platform::Font font, Painter& p, int W, int H,
                const Value* window, int canvas_top) {
    const ViewWords& w = view_words();
    // These effects drive the gradient, arrow and image steps; the DRAW step reads the effect
    // field on its own.
    Effects e = read_effects(face_field(face, w.effect));
    Colour c;
    const bool coloured = tuple_field(face, w.color, c);

    // A face of its own colour covers its whole canvas: what lies under it is not drawn.
    if (g_nesting == 0 && !coloured) {
        if (window) {
            int cw = 0, ch = 0;
            if (WindowRecord* rec = find_window_of_face(*window))
                backend().client_size(rec->handle, &cw, &ch);
            p.save(p.impl);
            p.enter(p.impl, 0, -canvas_top, W, H + canvas_top);
            paint_window_background(*window, p, canvas_top, W, H, ch > 0 ? ch : H);
            p.restore(p.impl);
            paint_faces_below(p, W, H);
        } else {
            p.fill_rect(p.impl, 0, 0, W, H, kBackground);
        }
    }
    if (coloured) p.fill_rect(p.impl, 0, 0, W, H, c);

    if (e.gradient && H > 0) {
        for (int j = 0; j < H; ++j) {
            // f runs from 0 on the top row to 255 on the bottom: H 3 gives 0, 127 and 255. H 1
            // avoids dividing by zero.
            int f = H == 1 ? 0 : j * 255 / (H - 1);
            Colour row = {static_cast<uint8_t>((e.to.r * f + e.from.r * (255 - f)) / 255),
                          static_cast<uint8_t>((e.to.g * f + e.from.g * (255 - f)) / 255),
                          static_cast<uint8_t>((e.to.b * f + e.from.b * (255 - f)) / 255)};
            p.fill_rect(p.impl, 0, j, W, 1, row);
        }
    }

    if (e.arrow) {
        // An upward arrow in units of R around the centre: the tip is at y -0.9, the head's base
        // at -0.15, and the shaft runs down to 0.9.
        static const double kPoints[7][2] = {{-0.2, 0.9}, {0.2, 0.9},    {0.2, -0.15}, {0.5, -0.15},
                                             {0, -0.9},   {-0.5, -0.15}, {-0.2, -0.15}};
        // W 100 and H 60 with ratio 0.7 give R = 60*0.7/2 = 21.
        double R = std::min(W, H) * e.ratio / 2;
        // Degrees become radians, and each point is turned about the centre. With y pointing down,
        // rotate 90 moves the tip to (W/2 + 0.9R, H/2), pointing right.
        double a = static_cast<double>(e.rotation) * M_PI / 180;
        int xs[7], ys[7];
        for (int i = 0; i < 7; ++i) {
            double x = kPoints[i][0], y = kPoints[i][1];
            xs[i] = round_away(W / 2.0 + R * x * std::cos(a) - R * y * std::sin(a));
            ys[i] = round_away(H / 2.0 + R * x * std::sin(a) + R * y * std::cos(a));
        }
        p.polygon(p.impl, xs, ys, 7, e.arrow_colour);
    }

    // DRAW commands paint into a fresh W by H image, and each transparency byte is set to 255
    // first, so pixels left unpainted stay fully transparent when blitted. The raster state is
    // reset after each run.
    if (const Value* effect = face_field(face, w.effect); effect && W > 0 && H > 0) {
        if (const Value* commands = face_draw_commands(*effect)) {
            Value block = *commands;
            ImageBuffer* image = make_image(W, H);
            uint8_t* px = image->pixels;
            for (int64_t i = 0, n = int64_t{W} * H; i < n; ++i) px[i * 4 + 3] = 255;
            run_draw(image, block);
            reset_raster_state();
            blit_image(p, image, 0, 0, W, H);
        }
    }

    // A positive edge size in either direction only turns the edge on: it is drawn as one outline
    // from (1,1) to (W-1,H-1) whatever the size.
    if (const Value* edge = face_field_of(face, w.edge, TypeCode::Object)) {
        Xy size = pair_field(*edge, w.size, {0, 0});
        if (size.x > 0 || size.y > 0) {
            Colour ec = kEdge;
            tuple_field(*edge, w.color, ec);
            p.outline_rect(p.impl, 1, 1, W - 1, H - 1, ec);
        }
    }

    if (const Value* image = face_field_of(face, w.image, TypeCode::Image))
        paint_image(p, image->p.ptr.image, e, W, H);

    // Only canvas kinds paint text here.
    if (kind == kKindCanvas) paint_text(p, face, font, W, H);

    // The pane comes last, so children paint over all of this face's layers.
    paint_pane(face, p);
}

}  // namespace

// The caller owns the returned font and deletes it through backend().delete_font, as
// paint_sub_face does.
platform::Font create_face_font(const Value& face) {
    FontSpec spec = font_spec_of(face);
    return backend().create_font(spec.name, spec.height, spec.bold, spec.italic, spec.underline);
}

// Paints rows first_row to first_row+rows-1 of a window. Only the first gradient word in its
// effect counts; if it lacks its two tuples, the plain colour is used instead.
void paint_window_background(const Value& window_face, Painter& p, int first_row, int width,
                             int rows, int full_height) {
    const ViewWords& w = view_words();
    const Value* effect = face_field_of(window_face, w.effect, TypeCode::Block);
    if (effect) {
        const Value* cells = cells_at_index(*effect);
        int64_t n = length_from_index(*effect);
        uint32_t gradient = effect_words().gradient;
        for (int64_t i = 0; i < n; ++i) {
            if (cells[i].type != TypeCode::Word || fold_of(cells[i]) != gradient) continue;
            int64_t k = i + 1;
            if (k < n && cells[k].type == TypeCode::Pair) ++k;
            if (k + 1 < n && cells[k].type == TypeCode::Tuple &&
                cells[k + 1].type == TypeCode::Tuple) {
                Colour a = colour_of(cells[k]), b = colour_of(cells[k + 1]);
                int64_t span = std::max(1, full_height - 1);
                for (int r = 0; r < rows; ++r) {
                    // Rows are placed on the full height, so slices painted for different canvases
                    // join up: full height 201 gives span 200, and row 100 gets u = 127.
                    int64_t u = std::min<int64_t>(int64_t{first_row + r} * 255 / span, 255);
                    Colour row = {static_cast<uint8_t>((a.r * (255 - u) + b.r * u) / 255),
                                  static_cast<uint8_t>((a.g * (255 - u) + b.g * u) / 255),
                                  static_cast<uint8_t>((a.b * (255 - u) + b.b * u) / 255)};
                    p.fill_rect(p.impl, 0, first_row + r, width, 1, row);
                }
                return;
            }
            break;
        }
    }
    // The plain fill is the window's colour, or kBackground if it has none.
    Colour c = kBackground;
    tuple_field(window_face, w.color, c);
    p.fill_rect(p.impl, 0, first_row, width, rows, c);
}

// A negative canvas offset counts as top 0. The window face is copied so the pointer passed on
// stays valid for the whole paint.
void paint_canvas(ControlRecord* control, WindowRecord* window, Painter& p, int width, int height) {
    Value face = control->face;
    Xy at = pair_field(face, view_words().offset, {0, 0});
    int top = static_cast<int>(std::clamp<int64_t>(at.y, 0, 100000));
    Value window_face = window ? window->face : Value{};
    // Both counters start at zero for every canvas, so the depth and budget limits apply to each
    // canvas separately.
    g_nesting = 0;
    g_painted = 0;
    g_canvas = control;
    g_canvas_window = window;
    paint_face(face, control->kind, control->font, p, width, height,
               window ? &window_face : nullptr, top);
    g_canvas = nullptr;
    g_canvas_window = nullptr;
}

// The button has a one-pixel ring, a light line inside it on the top and left, and a dark line on
// the bottom and right.
void paint_button(ControlRecord* control, Painter& p, int width, int height, bool pressed,
                  bool disabled) {
    const ViewWords& w = view_words();
    const Value& face = control->face;
    Colour fill = kButtonFace, ring = kEdge, light = kButtonLight, dark = kButtonDark;
    tuple_field(face, w.color, fill);
    if (const Value* edge = face_field_of(face, w.edge, TypeCode::Object)) {
        Colour e;
        if (tuple_field(*edge, w.color, e)) {
            ring = e;
            // An edge colour also sets the bevel: light lies three quarters of the way to white
            // (100 gives 216) and dark is half (100 gives 50).
            light = {static_cast<uint8_t>((e.r + 765) / 4), static_cast<uint8_t>((e.g + 765) / 4),
                     static_cast<uint8_t>((e.b + 765) / 4)};
            dark = {static_cast<uint8_t>(e.r / 2), static_cast<uint8_t>(e.g / 2),
                    static_cast<uint8_t>(e.b / 2)};
        }
    }
    Colour text = {0, 0, 0};
    if (const Value* font = face_field_of(face, w.font, TypeCode::Object))
        tuple_field(*font, w.color, text);
    // Disabled takes precedence over pressed: it dims the fill to two thirds and greys the text,
    // while pressed dims it to three quarters.
    if (disabled) {
        text = kDisabledText;
        fill = {static_cast<uint8_t>(fill.r * 2 / 3), static_cast<uint8_t>(fill.g * 2 / 3),
                static_cast<uint8_t>(fill.b * 2 / 3)};
    } else if (pressed) {
        fill = {static_cast<uint8_t>(fill.r * 3 / 4), static_cast<uint8_t>(fill.g * 3 / 4),
                static_cast<uint8_t>(fill.b * 3 / 4)};
    }
    int W = width, H = height;
    p.fill_rect(p.impl, 0, 0, W, H, fill);
    p.fill_rect(p.impl, 0, 0, W, 1, ring);
    p.fill_rect(p.impl, 0, H - 1, W, 1, ring);
    p.fill_rect(p.impl, 0, 0, 1, H, ring);
    p.fill_rect(p.impl, W - 1, 0, 1, H, ring);
    p.fill_rect(p.impl, 1, 1, W - 2, 1, light);
    p.fill_rect(p.impl, 1, 1, 1, H - 2, light);
    p.fill_rect(p.impl, 1, H - 2, W - 2, 1, dark);
    p.fill_rect(p.impl, W - 2, 1, 1, H - 2, dark);
    std::string label = face_text(face_field(face, w.text));
    // An empty label draws no text.
    if (!label.empty())
        p.text_centred(p.impl, control->font, label.data(), static_cast<int>(label.size()), 3, 1,
                       W - 3, H - 1, text);
}
