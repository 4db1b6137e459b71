// Series access and navigation: the ordinals, last, pick, poke, head, tail, next, back,
// skip, at and the position predicates. Beside series they read the parts of tuples,
// pairs, times, dates, objects, functions and images.
// Navigation only ever returns a copy of its argument at another index; the shared
// series itself is touched by poke alone.
#include <cstring>

#include "core/calendar.h"
#include "core/call.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/intrinsic.h"
#include "core/symbols.h"
#include "io/ffi/external.h"
#include "natives/series/series_natives.h"
#include "natives/series/series_util.h"

namespace {

// ---- elements of the composite kinds ----------------------------------------------

// Fields named exactly "self" (letter case counts) are the object's reference to itself.
bool is_self_name(uint32_t symbol) {
    return std::strcmp(symbol_name(symbol), "self") == 0;
}

void words_of_object(Value& out, Context* ctx) {
    make_block(out, ctx->count + 1);
    Value word;
    make_word(word, TypeCode::Word, "self");
    word.p.word.binding = ctx;
    append_cell(series_of(out), word);
    for (int32_t i = 0; i < ctx->count; ++i) {
        if (is_self_name(ctx->names[i])) continue;
        make_word_sym(word, TypeCode::Word, ctx->names[i]);
        word.p.word.binding = ctx;
        append_cell(series_of(out), word);
    }
}

void values_of_object(Value& out, const Value& object) {
    Context* ctx = object.p.ptr.context;
    make_block(out, ctx->count + 1);
    append_cell(series_of(out), object);
    for (int32_t i = 0; i < ctx->count; ++i)
        if (!is_self_name(ctx->names[i])) append_cell(series_of(out), ctx->values[i]);
}

void body_of_object(Value& out, Context* ctx) {
    make_block(out, ctx->count * 2 + 1);
    Value word;
    for (int32_t i = 0; i < ctx->count; ++i) {
        if (is_self_name(ctx->names[i])) continue;
        make_word_sym(word, TypeCode::SetWord, ctx->names[i]);
        append_cell(series_of(out), word);
        append_cell(series_of(out), ctx->values[i]);
    }
}

// Element n (1-based) of an object: its words, its values, or its body as set-words.
bool object_element(Value& out, const Value& object, int64_t n) {
    Context* ctx = object.p.ptr.context;
    if (!ctx) return false;
    switch (n) {
        case 1:
            words_of_object(out, ctx);
            return true;
        case 2:
            values_of_object(out, object);
            return true;
        case 3:
            body_of_object(out, ctx);
            return true;
        default:
            return false;
    }
}

// Element n of a function: 1 and 3 its spec, 2 its body, when the record has them.
bool function_element(Value& out, const Value& fn, int64_t n) {
    FunctionRecord* f = fn.p.ptr.function;
    if (!f) return false;
    const Value& part = (n == 2) ? f->body : f->spec;
    if (n < 1 || n > 3 || !is_cells(part)) return false;
    if (n == 2) body_exposed(f);
    out = part;
    return true;
}

void pixel_tuple(Value& out, const Value& image, int64_t pixel) {
    read_pixel(out, image_of(image), pixel + 1);
}

// Element n of a series value, counted from its index.
bool series_element(Value& out, const Value& v, int64_t n) {
    // Compared as a count from the index, so that a huge n cannot wrap past the bounds.
    if (n < 1 || n > full_length(v) - position_of(v)) return false;
    int64_t pos = position_of(v) + n - 1;
    if (v.type == TypeCode::Image) {
        pixel_tuple(out, v, pos);
    } else if (is_text(v)) {
        make_char(out, series_of(v)->data.bytes[pos]);
    } else if (v.type == TypeCode::Binary) {
        make_integer(out, series_of(v)->data.bytes[pos]);
    } else {
        out = *cell_at(series_of(v), pos);
    }
    return true;
}

// Element n of the immediate composite values: tuple bytes, pair axes, the hour, minute
// and second of a time, the year, month and day of a date.
bool scalar_element(Value& out, const Value& v, int64_t n) {
    switch (v.type) {
        case TypeCode::Tuple:
            if (n < 1 || n > tuple_length(v)) return false;
            make_integer(out, v.p.bytes[n - 1]);
            return true;
        case TypeCode::Pair:
            if (n < 1 || n > 2) return false;
            make_integer(out, v.p.xy[n - 1]);
            return true;
        case TypeCode::Time: {
            int64_t s = v.p.time.seconds;
            if (n == 1)
                make_integer(out, s / 3600);
            else if (n == 2)
                make_integer(out, (s % 3600) / 60);
            else if (n == 3)
                make_decimal(out, static_cast<double>(s % 60) + v.p.time.nanos / 1e9);
            else
                return false;
            return true;
        }
        case TypeCode::Date: {
            CivilDate c = civil_from_days(v.p.date.day);
            if (n == 1)
                make_integer(out, c.year);
            else if (n == 2)
                make_integer(out, c.month);
            else if (n == 3)
                make_integer(out, c.day);
            else
                return false;
            return true;
        }
        default:
            return false;
    }
}

// What first .. tenth give: element n of any kind, else none. `first` of a value
// without elements is the value itself, and a native's first element is the native.
void ordinal(Value& result, const Value& v, int64_t n) {
    bool found = false;
    if (is_navigable(v)) {
        found = series_element(result, v, n);
    } else if (v.type == TypeCode::Object) {
        found = object_element(result, v, n);
    } else if (v.type == TypeCode::Native || v.type == TypeCode::Op) {
        if (n == 1) {
            result = v;
            return;
        }
        found = function_element(result, v, n);
    } else if (v.type == TypeCode::Function || v.type == TypeCode::Routine) {
        found = function_element(result, v, n);
    } else if (v.type == TypeCode::Struct) {
        found = struct_element(result, v, n);
    } else if (v.type == TypeCode::Tuple || v.type == TypeCode::Pair || v.type == TypeCode::Time ||
               v.type == TypeCode::Date) {
        found = scalar_element(result, v, n);
    } else if (n == 1) {
        result = v;
        return;
    }
    if (!found) make_none(result);
}

// A pick or poke position: integers as they are, decimals truncated, true as 1 and
// false as 2. False for any other datatype.
bool pick_position(const Value& index, int64_t* n) {
    if (index.type == TypeCode::Logic) {
        *n = index.p.i ? 1 : 2;
        return true;
    }
    return whole_number(index, n);
}

// A navigation offset; anything but a number is a mistake worth reporting.
int64_t offset_arg(const Value& v, const char* native, const char* arg) {
    int64_t n = 0;
    if (!whole_number(v, &n)) raise_expect_arg(native, arg, "integer! decimal!");
    return n;
}

}  // namespace

// ---- ordinals ------------------------------------------------------------------

void native_first(Value& result, Value* args, int) {
    const Value& v = args[0];
    // Reading at the tail of a series is the one access that is an error, not none.
    if (is_editable(v) && position_of(v) >= series_of(v)->length) raise_error("past-end");
    ordinal(result, v, 1);
}

void native_second(Value& result, Value* args, int) {
    ordinal(result, args[0], 2);
}
void native_third(Value& result, Value* args, int) {
    ordinal(result, args[0], 3);
}
void native_fourth(Value& result, Value* args, int) {
    ordinal(result, args[0], 4);
}
void native_fifth(Value& result, Value* args, int) {
    ordinal(result, args[0], 5);
}
void native_sixth(Value& result, Value* args, int) {
    ordinal(result, args[0], 6);
}
void native_seventh(Value& result, Value* args, int) {
    ordinal(result, args[0], 7);
}
void native_eighth(Value& result, Value* args, int) {
    ordinal(result, args[0], 8);
}
void native_ninth(Value& result, Value* args, int) {
    ordinal(result, args[0], 9);
}
void native_tenth(Value& result, Value* args, int) {
    ordinal(result, args[0], 10);
}

void native_last(Value& result, Value* args, int) {
    const Value& v = args[0];
    if (is_navigable(v)) {
        // The last element of the whole series, whatever the index, unless at the tail.
        int64_t length = full_length(v);
        if (position_of(v) < length) {
            Value head = v;
            head.slot = 0;
            series_element(result, head, length);
            return;
        }
    } else if (v.type == TypeCode::Tuple) {
        make_integer(result, v.p.bytes[tuple_length(v) - 1]);
        return;
    }
    make_none(result);
}

// ---- pick and poke ---------------------------------------------------------------

void native_pick(Value& result, Value* args, int) {
    const Value& v = args[0];
    const Value& index = args[1];
    if (v.type == TypeCode::Object) {
        Value* slot = nullptr;
        if (is_any_word(index) && v.p.ptr.context)
            slot = find_slot_fold(v.p.ptr.context, fold_of(index));
        if (slot)
            result = *slot;
        else
            make_none(result);
        return;
    }
    int64_t n = 0;
    bool found = false;
    if (pick_position(index, &n) && n >= 1) {
        if (v.type == TypeCode::Image) {
            // Pixels are counted from the first one, whatever the image's index.
            found = n <= image_pixel_count(v);
            if (found) pixel_tuple(result, v, n - 1);
        } else if (is_editable(v)) {
            found = series_element(result, v, n);
        } else {
            found = scalar_element(result, v, n);
        }
    }
    if (!found) make_none(result);
}

void native_poke(Value& result, Value* args, int) {
    const Value& v = args[0];
    const Value& index = args[1];
    const Value& value = args[2];
    int64_t n = 0;
    if (!pick_position(index, &n) || n < 1) {
        make_none(result);
        return;
    }
    if (v.type == TypeCode::Tuple || v.type == TypeCode::Pair || v.type == TypeCode::Time ||
        v.type == TypeCode::Date) {
        // Immediate values cannot change in place; poke reads like pick.
        if (!scalar_element(result, v, n)) make_none(result);
        return;
    }
    if (v.type == TypeCode::Image) {
        // Counted from the first pixel, as pick counts, so pick reads back what poke wrote.
        if (!write_pixel(image_of(v), n, value)) {
            make_none(result);
            return;
        }
        result = value;
        return;
    }
    if (!is_editable(v)) {
        make_none(result);
        return;
    }
    Series* s = series_of(v);
    if (n > s->length - position_of(v)) {  // past the tail, counted so it cannot wrap
        make_none(result);
        return;
    }
    int64_t pos = position_of(v) + n - 1;
    note_edit(s, SeriesEdit::Overwrite, pos, 1);
    if (is_block_or_paren(v)) {
        *cell_at(s, pos) = value;
    } else {
        // Texts and binaries store one byte: the low 8 bits of a char or an integer.
        if (value.type != TypeCode::Char && value.type != TypeCode::Integer)
            raise_error("invalid-arg", type_name(value.type));
        s->data.bytes[pos] = static_cast<uint8_t>(value.p.i);
    }
    result = value;
}

// ---- navigation --------------------------------------------------------------------

void native_head(Value& result, Value* args, int) {
    result = args[0];
    if (is_navigable(result)) result.slot = 0;
}

void native_tail(Value& result, Value* args, int) {
    const Value& v = args[0];
    if (is_navigable(v))
        at_index(result, v, full_length(v));
    else
        result = v;
}

void native_next(Value& result, Value* args, int) {
    result = args[0];
    if (is_navigable(result) && position_of(result) < full_length(result)) result.slot++;
}

void native_back(Value& result, Value* args, int) {
    result = args[0];
    if (is_navigable(result) && result.slot > 0) result.slot--;
}

void native_skip(Value& result, Value* args, int) {
    const Value& v = args[0];
    if (!is_navigable(v)) {
        result = v;
        return;
    }
    int64_t offset = offset_arg(args[1], "skip", "offset");
    // Saturate so that huge offsets clamp instead of wrapping around.
    int64_t limit = full_length(v) + 1;
    offset = std::clamp<int64_t>(offset, -limit, limit);
    at_index(result, v, position_of(v) + offset);
}

void native_at(Value& result, Value* args, int) {
    const Value& v = args[0];
    if (!is_navigable(v)) {
        result = v;
        return;
    }
    // Counted from the head, not from the current position; 1 and below are the head.
    int64_t n = offset_arg(args[1], "at", "index");
    int64_t limit = full_length(v) + 1;
    n = std::clamp<int64_t>(n, -limit, limit);
    at_index(result, v, n - 1);
}

// ---- positions and lengths ---------------------------------------------------------

void native_index_q(Value& result, Value* args, int) {
    const Value& v = args[0];
    make_integer(result, is_navigable(v) ? position_of(v) + 1 : 1);
}

void native_length_q(Value& result, Value* args, int) {
    const Value& v = args[0];
    int64_t n = 1;
    if (is_editable(v)) {
        // A position left beyond the tail by a shorter series has nothing after it.
        n = std::max<int64_t>(0, series_of(v)->length - position_of(v));
    } else if (v.type == TypeCode::Image) {
        n = image_pixel_count(v);
    } else if (v.type == TypeCode::Tuple) {
        n = tuple_length(v);
    } else if (v.type == TypeCode::Object) {
        n = v.p.ptr.context ? v.p.ptr.context->count : 0;
    } else if (v.type == TypeCode::Function || v.type == TypeCode::Native ||
               v.type == TypeCode::Op) {
        n = 2;
    }
    make_integer(result, n);
}

void native_head_q(Value& result, Value* args, int) {
    make_logic(result, is_navigable(args[0]) && position_of(args[0]) == 0);
}

void native_tail_q(Value& result, Value* args, int) {
    const Value& v = args[0];
    make_logic(result, !is_navigable(v) || position_of(v) >= full_length(v));
}

void native_empty_q(Value& result, Value* args, int) {
    const Value& v = args[0];
    // The whole series counts here, not what lies after the index.
    make_logic(result, is_navigable(v) ? full_length(v) == 0 : is_none(v));
}
