// Index and length helpers shared by the series natives: which values move like series,
// how long they are, how positions and /part ranges turn into element counts.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/call.h"
#include "core/errors.h"
#include "core/series.h"
#include "core/value.h"
#include "graphics/image.h"

// The kinds that the navigation natives move through. Paths hold cells too but do not
// navigate; images navigate over their pixels with the index kept in the cell's slot.
inline bool is_navigable(const Value& v) {
    return is_text(v) || v.type == TypeCode::Binary || v.type == TypeCode::Block ||
           v.type == TypeCode::Paren || v.type == TypeCode::Image;
}

// True when the running native was given no refinement: every cell after its arguments
// is none. One look for the commonest call instead of one per refinement.
inline bool no_refinement_given(const Value* args) {
    const FunctionRecord* f = g_current_native;
    if (!f) return false;
    for (int32_t i = f->arg_count; i < f->cell_count; ++i)
        if (args[i].type != TypeCode::None) return false;
    return true;
}

// Texts, binaries, blocks and parens: the values whose elements the natives change in place.
inline bool is_editable(const Value& v) {
    return is_text(v) || v.type == TypeCode::Binary || v.type == TypeCode::Block ||
           v.type == TypeCode::Paren;
}

inline ImageBuffer* image_of(const Value& v) {
    return v.p.ptr.image;
}

// Pixel count of an image value; 0 for an image without a buffer or pixels.
inline int64_t image_pixel_count(const Value& v) {
    const ImageBuffer* b = image_of(v);
    if (!b || !b->pixels || b->width < 1 || b->height < 1) return 0;
    return static_cast<int64_t>(b->width) * b->height;
}

inline bool is_block_or_paren(const Value& v) {
    return v.type == TypeCode::Block || v.type == TypeCode::Paren;
}

// Element count of the whole series behind a navigable value (pixels for an image).
inline int64_t full_length(const Value& v) {
    if (v.type == TypeCode::Image) return image_pixel_count(v);
    return series_of(v)->length;
}

inline int64_t position_of(const Value& v) {
    return static_cast<int64_t>(index_of(v));
}

// A copy of `v` at `index`, clamped into 0..full length.
inline void at_index(Value& out, const Value& v, int64_t index) {
    out = v;
    out.slot = static_cast<uint32_t>(std::clamp<int64_t>(index, 0, full_length(v)));
}

// The largest series a native may build. Past it the index slot would overflow and the
// allocation could not succeed anyway, so the native raises instead of crashing.
constexpr int64_t kMaxSeriesBytes = int64_t{1} << 31;

inline void check_new_length(const Series* s, int64_t added) {
    int64_t element = s->kind == SeriesKind::Cells ? static_cast<int64_t>(sizeof(Value)) : 1;
    if (added < 0 || added > kMaxSeriesBytes / element ||
        s->length + added > kMaxSeriesBytes / element)
        raise_error("out-of-range");
}

// A numeric argument read as a whole count: integers as they are, decimals truncated
// toward zero. False for every other datatype.
inline bool whole_number(const Value& v, int64_t* out) {
    if (v.type == TypeCode::Integer) {
        *out = v.p.i;
        return true;
    }
    if (v.type == TypeCode::Decimal) {
        double d = v.p.d;
        if (!(d == d)) return false;  // NaN
        if (d >= 9.2e18) d = 9.2e18;
        if (d <= -9.2e18) d = -9.2e18;
        *out = static_cast<int64_t>(d);
        return true;
    }
    return false;
}

// The count a /part range stands for, measured from the target's position and cut to
// what remains there. An integer counts itself (negative as 0). A position in the same
// series counts up to that position; a series value of another series counts what
// remains from its own index. Any other range leaves everything from the position.
inline int64_t part_count(const Value& target, const Value& range) {
    int64_t remaining = std::max<int64_t>(0, full_length(target) - position_of(target));
    int64_t n = remaining;
    if (whole_number(range, &n)) {
        n = std::max<int64_t>(n, 0);
    } else if (has_series(range)) {
        if (series_of(range) == series_of(target))
            n = std::max<int64_t>(0, position_of(range) - position_of(target));
        else
            n = std::max<int64_t>(0, series_of(range)->length - position_of(range));
    }
    return std::min(n, remaining);
}
