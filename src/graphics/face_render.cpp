// Face rendering without a window: a face object and the faces of its pane drawn into a new
// image with the raster primitives, the bitmap font and the DRAW dialect. It knows only the
// fields and effects below; missing or ill-typed fields skip their step, and nothing here
// raises a script error except when an image is too large to allocate.
#include "graphics/face_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "core/alloc.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/series.h"
#include "core/symbols.h"
#include "graphics/draw.h"
#include "graphics/image.h"
#include "graphics/raster.h"

namespace {

// The face passed in is at depth 0; a face this deep in panes is left out.
constexpr int kDepthLimit = 9;

struct FaceWords {
    uint32_t size, image, color, effect, edge, text, font, pane, offset, colorize, draw;
};

const FaceWords& face_words() {
    static const FaceWords w = [] {
        auto f = [](const char* name) { return fold_of_symbol(intern(name)); };
        return FaceWords{f("size"), f("image"), f("color"),  f("effect"),   f("edge"), f("text"),
                         f("font"), f("pane"),  f("offset"), f("colorize"), f("draw")};
    }();
    return w;
}

// The field of an object, or null when the value is no object or has no such field.
const Value* field(const Value& object, uint32_t fold) {
    if (object.type != TypeCode::Object) return nullptr;
    return find_slot_fold(object.p.ptr.context, fold);
}

bool is(const Value* v, TypeCode type) {
    return v && v->type == type;
}

Rgb rgb_of(const Value& tuple) {
    return {tuple.p.bytes[0], tuple.p.bytes[1], tuple.p.bytes[2]};
}

int side_of(int64_t n) {
    if (n > INT32_MAX) raise_error("no-memory");
    return n < 1 ? 1 : static_cast<int>(n);
}

ImageBuffer* transparent_image(int width, int height) {
    ImageBuffer* image = make_image(width, height);
    uint8_t* p = image->pixels;
    int64_t count = int64_t{width} * height;
    for (int64_t i = 0; i < count; ++i) p[i * 4 + 3] = 255;
    return image;
}

// colorize tint [strength] anywhere in the effect block tints the picture's buffer; the
// strength is 0..255 and 128 when the value after the tint is no number.
void apply_colorize(ImageBuffer* image, const Value& effect) {
    int64_t n = length_from_index(effect);
    const Value* cells = cells_at_index(effect);
    uint32_t colorize = face_words().colorize;
    for (int64_t i = 0; i + 2 < n; ++i) {
        if (cells[i].type != TypeCode::Word || fold_of(cells[i]) != colorize ||
            cells[i + 1].type != TypeCode::Tuple)
            continue;
        Rgb tint = rgb_of(cells[i + 1]);
        const Value& amount = cells[i + 2];
        int t = 128;
        if (amount.type == TypeCode::Integer) {
            t = static_cast<int>(std::clamp<int64_t>(amount.p.i, 0, 255));
        } else if (amount.type == TypeCode::Decimal) {
            double d = std::trunc(amount.p.d);
            t = d == d ? static_cast<int>(std::clamp(d, 0.0, 255.0)) : 0;
        }
        int64_t count = image_pixel_total(image);
        uint8_t* p = image->pixels;
        for (int64_t k = 0; k < count; ++k, p += 4) {
            p[0] = static_cast<uint8_t>((p[0] * (255 - t) + t * tint.r) / 255);
            p[1] = static_cast<uint8_t>((p[1] * (255 - t) + t * tint.g) / 255);
            p[2] = static_cast<uint8_t>((p[2] * (255 - t) + t * tint.b) / 255);
        }
    }
}

void paint_edge(ImageBuffer* image, const Value& edge) {
    const Value* colour = field(edge, face_words().color);
    const Value* size = field(edge, face_words().size);
    if (!is(colour, TypeCode::Tuple) || !is(size, TypeCode::Pair)) return;
    if (size->p.xy[0] <= 0 && size->p.xy[1] <= 0) return;
    Rgb c = rgb_of(*colour);
    int right = image->width - 1, bottom = image->height - 1;
    fill_rect(image, 0, 0, right, 0, c);
    fill_rect(image, 0, bottom, right, bottom, c);
    fill_rect(image, 0, 0, 0, bottom, c);
    fill_rect(image, right, 0, right, bottom, c);
}

// Text centred in the face: a string, or a block whose elements each take one line (only
// strings are drawn). The font's size picks the glyph scale; its colour, else black.
void paint_text(ImageBuffer* image, const Value& text, const Value* font) {
    const FaceWords& w = face_words();
    int scale = 1;
    const Value* size = font ? field(*font, w.size) : nullptr;
    if (is(size, TypeCode::Integer) || is(size, TypeCode::Decimal)) {
        double d = size->type == TypeCode::Integer ? double(size->p.i) : std::trunc(size->p.d);
        if (d >= 5) scale = static_cast<int>(std::min((std::min(d, 1e9) + 4) / 9, 8.0));
    }
    const Value* colour = font ? field(*font, w.color) : nullptr;
    Rgb c = is(colour, TypeCode::Tuple) ? rgb_of(*colour) : Rgb{0, 0, 0};
    int cell = 8 * scale;
    auto centred = [](int64_t room, int64_t used) {
        int64_t d = room - used;
        return d < -1 ? 0 : static_cast<int>(std::max<int64_t>(d / 2, INT32_MIN));
    };
    int y = centred(image->height, cell);
    auto line = [&](const Value& s, int top) {
        std::string_view bytes = text_from_index(s);
        int x = centred(image->width, int64_t{6} * scale * int64_t(bytes.size()));
        draw_bitmap_text(image, x, top, bytes, scale, c);
    };
    if (text.type == TypeCode::String) {
        line(text, y);
        return;
    }
    int64_t n = length_from_index(text);
    const Value* cells = cells_at_index(text);
    int64_t top = y;
    for (int64_t i = 0; i < n && top < image->height; ++i, top += 9 * scale)
        if (cells[i].type == TypeCode::String) line(cells[i], static_cast<int>(top));
}

struct Key {
    Context* face;
    int depth;
    bool operator==(const Key& o) const { return face == o.face && depth == o.depth; }
};
struct KeyHash {
    size_t operator()(const Key& k) const {
        return std::hash<const void*>()(k.face) * 31 + static_cast<size_t>(k.depth);
    }
};

// Faces already rendered during one conversion, by face and depth. A face that appears
// several times in a tree (even within its own pane) is rendered once per depth, so a
// pane listing one face many times costs one rendering per level, not one per path.
using Rendered = std::unordered_map<Key, ImageBuffer*, KeyHash, std::equal_to<Key>,
                                    gc_allocator<std::pair<const Key, ImageBuffer*>>>;

ImageBuffer* render(const Value& face, int depth, Rendered& done);

void composite_face(ImageBuffer* image, const Value& sub, int depth, Rendered& done) {
    ImageBuffer* picture = render(sub, depth, done);
    if (!picture) return;
    const Value* offset = field(sub, face_words().offset);
    int64_t x = 0, y = 0;
    if (is(offset, TypeCode::Pair)) {
        x = offset->p.xy[0];
        y = offset->p.xy[1];
    }
    // A face placed wholly off its parent changes nothing.
    if (x >= image->width || y >= image->height || x + picture->width <= 0 ||
        y + picture->height <= 0)
        return;
    composite_scaled(image, picture, static_cast<int>(x), static_cast<int>(y), picture->width,
                     picture->height);
}

ImageBuffer* render(const Value& face, int depth, Rendered& done) {
    if (face.type != TypeCode::Object || depth >= kDepthLimit) return nullptr;
    Key key{face.p.ptr.context, depth};
    if (auto found = done.find(key); found != done.end()) return found->second;
    check_stack();
    const FaceWords& w = face_words();

    const Value* size = field(face, w.size);
    const Value* picture = field(face, w.image);
    const ImageBuffer* source = is(picture, TypeCode::Image) ? picture->p.ptr.image : nullptr;
    int64_t width = 1, height = 1;
    if (is(size, TypeCode::Pair)) {
        width = size->p.xy[0];
        height = size->p.xy[1];
        if (is(picture, TypeCode::Image) && (width < 1 || height < 1)) {
            width = image_has_pixels(source) ? source->width : 1;
            height = image_has_pixels(source) ? source->height : 1;
        }
    }
    ImageBuffer* image = transparent_image(side_of(width), side_of(height));
    int W = image->width, H = image->height;

    // The face's own painting is not clipped or transformed by whatever the last DRAW run
    // left behind.
    reset_raster_state();
    const Value* colour = field(face, w.color);
    if (is(colour, TypeCode::Tuple)) fill_rect(image, 0, 0, W - 1, H - 1, rgb_of(*colour));

    const Value* effect = field(face, w.effect);
    if (image_has_pixels(source)) {
        ImageBuffer* layer = transparent_image(W, H);
        composite_scaled(layer, source, 0, 0, W, H);
        if (is(effect, TypeCode::Block) && length_from_index(*effect) >= 3)
            apply_colorize(layer, *effect);
        composite_scaled(image, layer, 0, 0, W, H);
    }

    if (effect) {
        if (const Value* commands = face_draw_commands(*effect)) {
            Value block = *commands;  // the field may change under a later step; keep a copy
            run_draw(image, block);
            reset_raster_state();
        }
    }

    if (const Value* edge = field(face, w.edge)) paint_edge(image, *edge);

    const Value* text = field(face, w.text);
    if (is(text, TypeCode::String) || is(text, TypeCode::Block))
        paint_text(image, *text, field(face, w.font));

    if (const Value* pane = field(face, w.pane)) {
        if (pane->type == TypeCode::Object) {
            Value sub = *pane;
            composite_face(image, sub, depth + 1, done);
        } else if (pane->type == TypeCode::Block) {
            Value block = *pane;
            for (int64_t i = 0; i < length_from_index(block); ++i) {
                Value sub = cells_at_index(block)[i];
                if (sub.type == TypeCode::Object) composite_face(image, sub, depth + 1, done);
            }
        }
    }

    done[key] = image;
    return image;
}

}  // namespace

// The DRAW commands of an effect: `draw` followed by a block, or by a word whose value is
// one (in the word's own context, else the global one); or the `draw` field of an effect
// object. Null when there are none.
const Value* face_draw_commands(const Value& effect) {
    uint32_t draw = face_words().draw;
    if (effect.type == TypeCode::Object) {
        const Value* commands = field(effect, draw);
        return is(commands, TypeCode::Block) ? commands : nullptr;
    }
    if (effect.type != TypeCode::Block) return nullptr;
    int64_t n = length_from_index(effect);
    const Value* cells = cells_at_index(effect);
    for (int64_t i = 0; i + 1 < n; ++i) {
        if (cells[i].type != TypeCode::Word || fold_of(cells[i]) != draw) continue;
        const Value& next = cells[i + 1];
        if (next.type == TypeCode::Block) return &next;
        if (next.type == TypeCode::Word || next.type == TypeCode::GetWord ||
            next.type == TypeCode::LitWord) {
            const Value* value = nullptr;
            if (Context* own = binding_of(next)) value = find_slot_fold(own, fold_of(next));
            if (!value) value = find_slot_fold(g_global, fold_of(next));
            return is(value, TypeCode::Block) ? value : nullptr;
        }
        return nullptr;  // only the first `draw` counts
    }
    return nullptr;
}

bool render_face_to_image(Value& out, const Value& face) {
    if (face.type != TypeCode::Object) return false;
    Rendered done;
    make_image_value(out, render(face, 0, done));
    return true;
}
