// The image! datatype where the generic natives meet it: make image!, its molded form,
// and its fields in paths (pixels by number, size, width, height), registered as its
// datatype hooks.
#include <cstdint>
#include <string>

#include "core/datatype_hooks.h"
#include "core/errors.h"
#include "core/path_eval.h"
#include "core/series.h"
#include "core/symbols.h"
#include "graphics/graphics_natives.h"
#include "graphics/image.h"

namespace {

// One side of a requested image; below 1 becomes 1, beyond what a buffer holds is an error.
int image_side(int64_t n) {
    if (n > INT32_MAX) raise_error("no-memory");
    return n < 1 ? 1 : static_cast<int>(n);
}

// [size colour alpha]: size a pair or an integer n for n by n; every pixel takes the
// colour's first three components and an alpha from the integer, else from the colour's
// fourth component when it has one, else 0.
void make_image_from_block(Value& out, const Value& spec) {
    int64_t n = length_from_index(spec);
    const Value* cells = cells_at_index(spec);
    int w = 1, h = 1;
    if (n > 0 && cells[0].type == TypeCode::Pair) {
        w = image_side(cells[0].p.xy[0]);
        h = image_side(cells[0].p.xy[1]);
    } else if (n > 0 && cells[0].type == TypeCode::Integer) {
        w = h = image_side(cells[0].p.i);
    }
    ImageBuffer* image = make_image(w, h);
    uint8_t pixel[4] = {0, 0, 0, 0};
    bool fill = false;
    if (n > 1 && cells[1].type == TypeCode::Tuple) {
        const Value& colour = cells[1];
        for (int i = 0; i < 3; ++i) pixel[i] = colour.p.bytes[i];
        if (tuple_length(colour) >= 4) pixel[3] = colour.p.bytes[3];
        fill = true;
    }
    if (n > 2 && cells[2].type == TypeCode::Integer) {
        int64_t alpha = cells[2].p.i;
        pixel[3] = alpha < 0 ? 0 : alpha > 255 ? 255 : static_cast<uint8_t>(alpha);
        fill = true;
    }
    if (fill) {
        uint8_t* p = image->pixels;
        uint64_t count = uint64_t(image->width) * uint64_t(image->height);
        for (uint64_t i = 0; i < count; ++i, p += 4) {
            p[0] = pixel[0];
            p[1] = pixel[1];
            p[2] = pixel[2];
            p[3] = pixel[3];
        }
    }
    make_image_value(out, image);
}

void make_image_from(Value& out, const Value& spec) {
    switch (spec.type) {
        case TypeCode::Pair:
            make_image_value(out, make_image(image_side(spec.p.xy[0]), image_side(spec.p.xy[1])));
            return;
        case TypeCode::Integer: {
            int side = image_side(spec.p.i);
            make_image_value(out, make_image(side, side));
            return;
        }
        case TypeCode::Image:
            out = spec;  // shares the pixels
            return;
        case TypeCode::Block:
            make_image_from_block(out, spec);
            return;
        default:
            make_image_value(out, make_image(1, 1));
            return;
    }
}

void make_image_hook(Value& out, const Value& spec, const Value*, int) {
    make_image_from(out, spec);
}

// "make image! [WxH]", the same for form; an image without pixels is "make image! []".
void mold_image(Series* out, const Value& v, bool) {
    const ImageBuffer* image = v.p.ptr.image;
    if (!image || !image->pixels) {
        append_text(out, "make image! []");
        return;
    }
    std::string text =
        "make image! [" + std::to_string(image->width) + "x" + std::to_string(image->height) + "]";
    append_text(out, text.c_str());
}

void image_path_get(Value& current, const Value& segment) {
    const ImageBuffer* image = current.p.ptr.image;
    if (segment.type == TypeCode::Integer) {
        // A pixel is always four components, a fully transparent one included.
        if (!read_pixel(current, image, segment.p.i)) raise_error("out-of-range");
        return;
    }
    if (segment.type != TypeCode::Word) raise_invalid_path(segment);
    int w = image ? image->width : 0, h = image ? image->height : 0;
    if (segment_is(segment, "size")) return make_pair(current, w, h);
    if (segment_is(segment, "width")) return make_integer(current, w);
    if (segment_is(segment, "height")) return make_integer(current, h);
    raise_no_field(segment);
}

void image_path_set(Value& current, Value* slot, const Value& segment, const Value& value) {
    // Pixels change as poke changes them, counted from the first one.
    if (slot && segment.type == TypeCode::Integer)
        write_pixel(current.p.ptr.image, segment.p.i, value);
}

}  // namespace

void register_image_datatype() {
    DatatypeHooks hooks;
    hooks.make = make_image_hook;
    hooks.mold = mold_image;
    hooks.path_get = image_path_get;
    hooks.path_set = image_path_set;
    register_datatype_hooks(TypeCode::Image, hooks);
}
