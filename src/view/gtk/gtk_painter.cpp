// Drawing for the desktop back end: fonts through pango and every painter operation on
// cairo. Shapes are drawn without anti-aliasing so edges land on whole pixels.
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "view/gtk/gtk_internal.h"

namespace gtkview {
namespace {

// One made font: its owned description, the key under which g_font_keys finds it, a count of uses,
// the line height measured at creation, and the underline flag, which is applied to layouts as an
// attribute rather than stored in the description.
struct FontEntry {
    PangoFontDescription* description;
    std::string key;
    int uses;
    int line_height;
    bool underline;
};

// Kept in step with g_font_keys, each key naming an id whose entry holds that key; ids start at 1
// and only grow, so 0 always means the default font.
std::unordered_map<platform::Font, FontEntry> g_fonts;
std::unordered_map<std::string, platform::Font> g_font_keys;
platform::Font g_next_font = 1;
PangoFontDescription* g_default_font = nullptr;
PangoLayout* g_layout = nullptr;  // one layout reused for every text drawn or measured

// The families that stand for the names scripts commonly give.
std::string family_for(std::string name) {
    // Lower-cases ASCII letters only, then maps common names, e.g. "Courier New" contains
    // "courier" and gives "Liberation Mono"; an empty name gives "Liberation Sans", and any other
    // name is passed on as given, converted to UTF-8.
    std::string lower;
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower.empty() || lower == "arial" || lower == "helvetica" || lower == "sans-serif")
        return "Liberation Sans";
    if (lower.find("times") != std::string::npos || lower == "serif") return "Liberation Serif";
    if (lower.find("courier") != std::string::npos || lower == "fixed" || lower == "monospace")
        return "Liberation Mono";
    return to_utf8(name.c_str());
}

PangoFontDescription* describe(const char* name, int height, bool bold, bool italic) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, family_for(name).c_str());
    // Height is taken as an absolute size in device units, i.e. pixels, not points.
    pango_font_description_set_absolute_size(d, height * PANGO_SCALE);
    pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

PangoLayout* layout() {
    if (!g_layout) {
        // The layout keeps its own reference to the context, so the local one is released at once.
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* context = pango_font_map_create_context(map);
        g_layout = pango_layout_new(context);
        g_object_unref(context);
    }
    return g_layout;
}

int measure_line_height(PangoFontDescription* d) {
    PangoContext* context = pango_layout_get_context(layout());
    PangoFontMetrics* m = pango_context_get_metrics(context, d, nullptr);
    // Line height is ascent plus descent rounded to whole pixels.
    int h = PANGO_PIXELS(pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m));
    pango_font_metrics_unref(m);
    return h;
}

// ---- painter operations ---------------------------------------------------------------

cairo_t* cr_of(void* impl) {
    return static_cast<cairo_t*>(impl);
}

void set_colour(cairo_t* cr, platform::Rgb c) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

void fill_rect(void* impl, int x, int y, int w, int h, platform::Rgb c) {
    if (w <= 0 || h <= 0) return;
    cairo_t* cr = cr_of(impl);
    set_colour(cr, c);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

void polygon(void* impl, const int* xs, const int* ys, int n, platform::Rgb c) {
    if (n < 2) return;
    cairo_t* cr = cr_of(impl);
    set_colour(cr, c);
    // The half-pixel offsets put the one-pixel stroke on pixel centres, so with anti-aliasing off
    // the filled shape and its edge cover whole pixels; two points give a line.
    cairo_move_to(cr, xs[0] + 0.5, ys[0] + 0.5);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, xs[i] + 0.5, ys[i] + 0.5);
    cairo_close_path(cr);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void outline_rect(void* impl, int left, int top, int right, int bottom, platform::Rgb c) {
    // Right and bottom are exclusive: left 0 and right 10 give a path from 0.5 of width 9, whose
    // stroke covers columns 0 to 9.
    if (right - left < 1 || bottom - top < 1) return;
    cairo_t* cr = cr_of(impl);
    set_colour(cr, c);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
    cairo_stroke(cr);
}

// The ARGB32 pixels, iw*4 bytes a row, are scaled to fill w by h at x, y and clipped to that box;
// same-size copies use nearest sampling so pixels stay sharp.
void blit(void* impl, const uint8_t* pixels, int iw, int ih, int x, int y, int w, int h) {
    if (iw <= 0 || ih <= 0 || w <= 0 || h <= 0) return;
    cairo_t* cr = cr_of(impl);
    cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<uint8_t*>(pixels),
                                                             CAIRO_FORMAT_ARGB32, iw, ih, iw * 4);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, static_cast<double>(w) / iw, static_cast<double>(h) / ih);
    cairo_set_source_surface(cr, s, 0, 0);
    bool same = w == iw && h == ih;
    cairo_pattern_set_filter(cairo_get_source(cr), same ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

// Laid-out texts by font and bytes: a face repainted with the same text is not shaped
// again. Bounded: the whole cache is dropped when it grows past the limit.
constexpr size_t kLayoutCacheLimit = 4096;
std::unordered_map<std::string, PangoLayout*> g_layouts;

// The cache key is the font handle's raw bytes followed by the text bytes, so the same text in two
// fonts has two layouts; when the cache is full every layout is released before the new one is
// added.
PangoLayout* set_text(platform::Font font, const char* bytes, int n) {
    std::string key(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(bytes, static_cast<size_t>(n));
    if (auto found = g_layouts.find(key); found != g_layouts.end()) return found->second;
    if (g_layouts.size() >= kLayoutCacheLimit) {
        for (auto& [k, l] : g_layouts) g_object_unref(l);
        g_layouts.clear();
    }
    PangoLayout* l = pango_layout_new(pango_layout_get_context(layout()));
    pango_layout_set_font_description(l, font_description(font));
    auto entry = g_fonts.find(font);
    if (entry != g_fonts.end() && entry->second.underline) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(l, attributes);
        pango_attr_list_unref(attributes);
    }
    std::string text = to_utf8(bytes, n);
    pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
    g_layouts.emplace(std::move(key), l);
    return l;
}

void text(void* impl, platform::Font font, const char* bytes, int n, int x, int y,
          platform::Rgb c) {
    // Empty text draws nothing and makes no cache entry.
    if (n <= 0) return;
    cairo_t* cr = cr_of(impl);
    PangoLayout* l = set_text(font, bytes, n);
    set_colour(cr, c);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, l);
}

void text_centred(void* impl, platform::Font font, const char* bytes, int n, int left, int top,
                  int right, int bottom, platform::Rgb c) {
    if (n <= 0) return;
    cairo_t* cr = cr_of(impl);
    PangoLayout* l = set_text(font, bytes, n);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(l, &w, &h);
    cairo_save(cr);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
    set_colour(cr, c);
    // Centres in the box, e.g. left 0, right 100, text width 40 gives x 30; text wider than the
    // box starts before left and is cut by the clip.
    cairo_move_to(cr, left + (right - left - w) / 2, top + (bottom - top - h) / 2);
    pango_cairo_show_layout(cr, l);
    cairo_restore(cr);
}

void text_fitted(void* impl, platform::Font font, const char* bytes, int n, int x, int y, int width,
                 platform::Rgb c) {
    if (n <= 0) return;
    cairo_t* cr = cr_of(impl);
    PangoLayout* l = set_text(font, bytes, n);
    int natural = 0, h = 0;
    pango_layout_get_pixel_size(l, &natural, &h);
    set_colour(cr, c);
    // A zero target width, an empty natural width or an exact match is drawn unscaled; otherwise
    // the text is stretched horizontally, e.g. natural 80 into width 100 scales by 1.25.
    if (width <= 0 || natural <= 0 || natural == width) {
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, l);
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, static_cast<double>(width) / natural, 1.0);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, l);
    cairo_restore(cr);
}

int line_height(void*, platform::Font font) {
    return font_line_height(font);
}

void save(void* impl) {
    cairo_save(cr_of(impl));
}
void restore(void* impl) {
    cairo_restore(cr_of(impl));
}
// Moves the origin to dx, dy and clips to w by h there; both last until a restore undoes an
// earlier save.
void enter(void* impl, int dx, int dy, int w, int h) {
    cairo_t* cr = cr_of(impl);
    cairo_translate(cr, dx, dy);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
}

}  // namespace

// Treats each byte as the code point of the same value: bytes below 0x80 are copied, others become
// two bytes, e.g. 0xE9 becomes 0xC3 0xA9; a negative n measures a zero-ended string.
std::string to_utf8(const char* bytes, int n) {
    size_t len = n < 0 ? std::strlen(bytes) : static_cast<size_t>(n);
    std::string out;
    out.reserve(len);
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Reverses to_utf8: code points up to 255 become one byte, e.g. 0xC3 0xA9 gives 0xE9, larger ones
// become '?', and bytes that do not start a valid sequence are copied one at a time.
std::string from_utf8(const char* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        gunichar u = g_utf8_get_char_validated(reinterpret_cast<const char*>(p), -1);
        if (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2)) {
            out += static_cast<char>(*p++);
            continue;
        }
        out += static_cast<char>(u < 256 ? u : '?');
        p = reinterpret_cast<const unsigned char*>(g_utf8_next_char(p));
    }
    return out;
}

void start_fonts() {
    layout();
}

// Unknown handles, 0 included, get an Arial 12 description made on first use and kept.
PangoFontDescription* font_description(platform::Font font) {
    auto found = g_fonts.find(font);
    if (found != g_fonts.end()) return found->second.description;
    if (!g_default_font) g_default_font = describe("Arial", 12, false, false);
    return g_default_font;
}

platform::Font create_font(const char* name, int height, bool bold, bool italic, bool underline) {
    // Equal requests share one font, e.g. "Arial/12bi"; the key uses the name as given, so "arial"
    // and "Arial" are separate fonts.
    std::string key = std::string(name) + '/' + std::to_string(height) + (bold ? "b" : "") +
                      (italic ? "i" : "") + (underline ? "u" : "");
    if (auto found = g_font_keys.find(key); found != g_font_keys.end()) {
        ++g_fonts[found->second].uses;
        return found->second;
    }
    PangoFontDescription* d = describe(name, height, bold, italic);
    platform::Font id = g_next_font++;
    g_fonts[id] = {d, key, 1, measure_line_height(d), underline};
    g_font_keys[key] = id;
    return id;
}

// A font no face uses any more is kept for the next face that asks for it (faces are
// painted with fonts made and dropped on every paint), unless many fonts are unused.
constexpr size_t kUnusedFontLimit = 64;

void delete_font(platform::Font font) {
    auto found = g_fonts.find(font);
    // Unknown handles are ignored; a font still in use only loses one use.
    if (found == g_fonts.end() || --found->second.uses > 0) return;
    size_t unused = 0;
    // The count includes the font just released, so the 65th unused font starts the sweep, which
    // frees every unused font at once.
    for (auto& [id, f] : g_fonts) unused += f.uses <= 0;
    if (unused <= kUnusedFontLimit) return;
    // Layouts made with dropped fonts go with them.
    for (auto& [k, l] : g_layouts) g_object_unref(l);
    g_layouts.clear();
    for (auto it = g_fonts.begin(); it != g_fonts.end();) {
        if (it->second.uses > 0) {
            ++it;
            continue;
        }
        pango_font_description_free(it->second.description);
        g_font_keys.erase(it->second.key);
        it = g_fonts.erase(it);
    }
}

int font_line_height(platform::Font font) {
    auto found = g_fonts.find(font);
    if (found != g_fonts.end()) return found->second.line_height;
    // An unknown handle is measured afresh on every call, against the default font.
    return measure_line_height(font_description(0));
}

platform::Painter make_painter(cairo_t* cr) {
    // Anti-aliasing is turned off on the context itself, so it stays off for anything else drawn
    // with it; the operations are listed in the order of platform::Painter's members.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    return {cr,           fill_rect,   polygon, outline_rect, blit,  text,
            text_centred, line_height, save,    restore,      enter, text_fitted};
}

}  // namespace gtkview
