// make: builds a value of a datatype from a spec, or derives a new value from an existing
// one (a prototype). Argument collection hands function! its spec, body and an optional
// seed, so the handler reads as many arguments as `count` says.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/calendar.h"
#include "core/call.h"
#include "core/context.h"
#include "core/core_natives.h"
#include "core/datatype_hooks.h"
#include "core/errors.h"
#include "core/object.h"
#include "core/series.h"
#include "natives/series/sets.h"
#include "natives/strings/convert.h"
#include "text/mold.h"

namespace {

// A size given to make is only a hint for the first allocation.
constexpr int64_t kMaxPresize = int64_t{1} << 16;

// Largest day-of-month offset accepted by make date! (about 27,000 years either way).
constexpr int64_t kMaxDayOffset = 10000000;

// Toward zero; NaN gives 0 and values beyond the 64-bit range saturate.
int64_t truncate_to_int(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

// integer!, decimal! (truncated toward zero) or char! (its code); anything else reads as 0.
int64_t number_of(const Value& v) {
    switch (v.type) {
        case TypeCode::Integer:
            return v.p.i;
        case TypeCode::Decimal:
            return truncate_to_int(v.p.d);
        case TypeCode::Char:
            return v.p.i & 255;
        default:
            return 0;
    }
}

int64_t saturate(__int128 n) {
    if (n > INT64_MAX) return INT64_MAX;
    if (n < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(n);
}

// An empty series of `type`, with room for `size` elements when that is a positive integer.
void new_empty(Value& out, TypeCode type, const Value& size) {
    int64_t capacity = 1;
    if (size.type == TypeCode::Integer && size.p.i > 0)
        capacity = size.p.i < kMaxPresize ? size.p.i : kMaxPresize;
    SeriesKind kind = is_text_type(type)    ? SeriesKind::Text
                      : is_block_type(type) ? SeriesKind::Cells
                                            : SeriesKind::Bytes;
    make_series_value(out, type, new_series(kind, capacity));
}

void make_word_from(Value& out, TypeCode code, const Value& spec) {
    if (spec.type == TypeCode::String)
        make_word(out, code, text_from_index(spec));
    else if (is_any_word(spec))
        make_word_sym(out, code, symbol_of(spec));
    else
        make_word(out, code, mold_to_text(spec, MoldMode::Form));
}

// [hours minutes seconds] with an optional fourth cell of nanoseconds.
void make_time_from(Value& out, const Value& spec) {
    if (spec.type == TypeCode::Time) {
        out = spec;
        return;
    }
    if (spec.type != TypeCode::Block || length_from_index(spec) < 3) {
        make_time(out, 0, 0);
        return;
    }
    const Value* cells = cells_at_index(spec);
    __int128 seconds = __int128(number_of(cells[0])) * 3600 + __int128(number_of(cells[1])) * 60 +
                       number_of(cells[2]);
    __int128 nanos = seconds * 1000000000;
    if (length_from_index(spec) > 3) nanos += number_of(cells[3]);
    // Both parts carry the sign of the whole.
    make_time(out, saturate(nanos / 1000000000), static_cast<int32_t>(nanos % 1000000000));
}

void make_date_from(Value& out, const Value& spec) {
    if (spec.type == TypeCode::Block || spec.type == TypeCode::Paren) {
        if (!date_from_block(out, spec)) raise_error("invalid-arg", "date");
    } else if (spec.type == TypeCode::Date) {
        out = spec;
    } else {
        make_date(out, 0, 0, 0, 0, false);
    }
}

// make function! spec body [seed]: a seed sets the first argument's word in the
// function's frame before any call.
void make_function_from(Value& out, const Value* args, int count) {
    if (count < 3 || args[1].type != TypeCode::Block || args[2].type != TypeCode::Block)
        raise_error("invalid-arg", "function!");
    Value made;
    make_function(made, args[1], args[2]);
    FunctionRecord* f = made.p.ptr.function;
    if (count >= 4 && !is_unset(args[3]) && f->arg_count > 0 && f->frame) {
        Value* slot = find_slot(f->frame, f->arg_names[0]);
        if (slot) *slot = args[3];
    }
    out = made;
}

void make_from_datatype(Value& out, const Value* args, int count) {
    Value none{};
    const Value& spec = count > 1 ? args[1] : none;
    TypeCode code = datatype_code(args[0]);
    switch (code) {
        case TypeCode::Integer:
            if (spec.type == TypeCode::Integer)
                out = spec;
            else
                make_integer(out, 0);
            return;
        case TypeCode::Decimal:
            if (spec.type == TypeCode::Decimal)
                out = spec;
            else
                make_decimal(out, 0.0);
            return;
        case TypeCode::Tuple:
            convert_to_tuple(out, spec);
            return;
        case TypeCode::Pair:
            convert_to_pair(out, spec);
            return;
        case TypeCode::String:
            if (spec.type == TypeCode::Integer)
                new_empty(out, TypeCode::String, spec);
            else
                mold_to_string(out, spec, MoldMode::Form);
            return;
        case TypeCode::Binary:
            if (spec.type == TypeCode::String)
                make_binary(out, bytes_at_index(spec), length_from_index(spec));
            else if (spec.type == TypeCode::Binary)
                out = spec;
            else
                new_empty(out, TypeCode::Binary, spec);
            return;
        case TypeCode::Block:
            if (spec.type == TypeCode::Integer) {
                new_empty(out, TypeCode::Block, spec);
            } else if (spec.type == TypeCode::Block) {
                out = spec;  // the same series: make block! does not copy
            } else {
                Value block;
                make_block(block);
                append_cell(series_of(block), spec);
                out = block;
            }
            return;
        case TypeCode::Word:
        case TypeCode::SetWord:
        case TypeCode::GetWord:
        case TypeCode::LitWord:
        case TypeCode::Refinement:
            make_word_from(out, code, spec);
            return;
        case TypeCode::File:
            if (spec.type == TypeCode::String)
                make_text(out, TypeCode::File, text_from_index(spec));
            else
                make_text(out, TypeCode::File, mold_to_text(spec, MoldMode::Form));
            return;
        case TypeCode::Object:
            make_object_value(out, spec, nullptr);
            return;
        case TypeCode::Function:
            make_function_from(out, args, count);
            return;
        case TypeCode::Time:
            make_time_from(out, spec);
            return;
        case TypeCode::Date:
            make_date_from(out, spec);
            return;
        case TypeCode::Bitset:
            make_bitset_from(out, spec);
            return;
        case TypeCode::Error:
            make_error_from(out, spec);
            return;
        default:
            if (const DatatypeHooks* hooks = datatype_hooks(code); hooks && hooks->make) {
                hooks->make(out, spec, args, count);
                return;
            }
            out = args[0];  // make logic! 1, make money! 5: the datatype itself
            return;
    }
}

void make_from_prototype(Value& out, const Value& prototype, const Value& spec) {
    switch (prototype.type) {
        case TypeCode::Object:
            make_object_value(out, spec, &prototype);
            return;
        case TypeCode::String:
        case TypeCode::Binary:
        case TypeCode::Block:
        case TypeCode::Paren:
            new_empty(out, prototype.type, spec);
            return;
        default:
            out = prototype;
            return;
    }
}

}  // namespace

bool date_from_block(Value& out, const Value& block) {
    if (!is_cells(block)) return false;
    int64_t n = length_from_index(block);
    if (n < 3 || n > 5) return false;
    const Value* cells = cells_at_index(block);
    int64_t first = number_of(cells[0]);
    int64_t month = number_of(cells[1]);
    int64_t third = number_of(cells[2]);
    if (month < 1 || month > 12) return false;
    int64_t year = first > 99 ? first : third;
    int64_t day = first > 99 ? third : first;
    if (year < 0 || year > 9999) return false;
    // Days outside the month roll over into the next or previous months; far beyond any
    // calendar they would overflow the day arithmetic.
    if (day < -kMaxDayOffset || day > kMaxDayOffset) return false;
    int64_t seconds = 0;
    int32_t nanos = 0;
    int zone = 0;
    bool with_time = false;
    if (n > 3) {
        if (cells[3].type != TypeCode::Time) return false;
        seconds = cells[3].p.time.seconds;
        nanos = cells[3].p.time.nanos;  // kept, so a fraction of a second is not lost
        with_time = true;
    }
    if (n > 4) {
        if (cells[4].type != TypeCode::Time) return false;
        int64_t minutes = cells[4].p.time.seconds / 60;
        if (minutes < INT16_MIN || minutes > INT16_MAX) return false;
        zone = static_cast<int>(minutes);
    }
    make_date(out, days_from_civil(year, month, day), seconds, nanos, zone, with_time);
    return true;
}

void native_make(Value& result, Value* args, int count) {
    if (args[0].type == TypeCode::Datatype) {
        make_from_datatype(result, args, count);
        return;
    }
    Value none{};
    make_from_prototype(result, args[0], count > 1 ? args[1] : none);
}
