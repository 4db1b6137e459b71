// Set operations: union, intersect, difference and exclude on blocks, texts, binaries
// and bitsets; complement; minimum-of and maximum-of.
// Blocks are compared element by element with the search equality (letter case ignored
// unless /case), through hashed sets, so large blocks cost linear time. Both sets are
// read from their heads. With /skip, a block is a run of records of that many cells and
// a record's first cell stands for it.
#include <algorithm>
#include <cstring>

#include "core/call.h"
#include "core/series.h"
#include "core/symbols.h"
#include "natives/series/matching.h"
#include "natives/series/series_natives.h"
#include "natives/series/series_util.h"
#include "scalar/compare.h"

namespace {

enum class SetOp { Union, Intersect, Difference, Exclude };

// A block read from its head as records.
struct Records {
    const Value* cells;
    int64_t count;  // cells
    int64_t size;   // cells per record
};

Records records_of(const Value& block, int64_t size) {
    Series* s = series_of(block);
    return {s->data.cells, s->length, size};
}

void append_record(Series* out, const Records& r, int64_t at) {
    for (int64_t k = at; k < at + r.size && k < r.count; ++k) append_cell(out, r.cells[k]);
}

// Every record's first cell, in a set.
void fill_keys(CellSet& set, const Records& r) {
    for (int64_t at = 0; at < r.count; at += r.size) set.insert_distinct(r.cells[at]);
}

void block_set_op(Value& result, SetOp op, const Value& set1, const Value& set2, bool cased,
                  int64_t size) {
    SetMatch match = cased ? SetMatch::SearchCase : SetMatch::Search;
    Records a = records_of(set1, size);
    Records b = records_of(set2, size);
    make_block_of(result, set1.type, a.count);
    Series* out = series_of(result);

    if (op == SetOp::Intersect || op == SetOp::Exclude) {
        CellSet in_b(match, static_cast<size_t>(b.count / size + 1));
        fill_keys(in_b, b);
        bool keep_found = op == SetOp::Intersect;
        for (int64_t at = 0; at < a.count; at += size)
            if (in_b.contains(a.cells[at]) == keep_found) append_record(out, a, at);
        return;
    }

    // union and difference: each record goes in once, by its key.
    CellSet kept(match, static_cast<size_t>((a.count + b.count) / size + 1));
    if (op == SetOp::Union) {
        for (const Records* r : {&a, &b})
            for (int64_t at = 0; at < r->count; at += size)
                if (kept.insert_new(r->cells[at])) append_record(out, *r, at);
        return;
    }
    CellSet in_a(match, static_cast<size_t>(a.count / size + 1));
    CellSet in_b(match, static_cast<size_t>(b.count / size + 1));
    fill_keys(in_a, a);
    fill_keys(in_b, b);
    for (int64_t at = 0; at < a.count; at += size)
        if (!in_b.contains(a.cells[at]) && kept.insert_new(a.cells[at])) append_record(out, a, at);
    for (int64_t at = 0; at < b.count; at += size)
        if (!in_a.contains(b.cells[at]) && kept.insert_new(b.cells[at])) append_record(out, b, at);
}

// Texts and binaries: sets of characters (bytes). Characters of a text match ignoring
// letter case unless /case; bytes of a binary match exactly.
void byte_set_op(Value& result, SetOp op, const Value& set1, const Value& set2, bool cased) {
    bool fold = !cased && set1.type != TypeCode::Binary;
    auto key = [fold](uint8_t c) -> uint8_t {
        return fold ? static_cast<uint8_t>(fold_char(static_cast<char>(c))) : c;
    };
    const Series* sa = series_of(set1);
    const Series* sb = series_of(set2);
    bool in_a[256] = {}, in_b[256] = {}, kept[256] = {};
    for (int64_t i = 0; i < sa->length; ++i) in_a[key(sa->data.bytes[i])] = true;
    for (int64_t i = 0; i < sb->length; ++i) in_b[key(sb->data.bytes[i])] = true;

    Series* out = new_series(sa->kind, sa->length + sb->length);
    make_series_value(result, set1.type, out);
    auto add_once = [&](uint8_t c) {
        if (kept[key(c)]) return;
        kept[key(c)] = true;
        append_byte(out, c);
    };
    for (int64_t i = 0; i < sa->length; ++i) {
        uint8_t c = sa->data.bytes[i];
        switch (op) {
            case SetOp::Union:
                add_once(c);
                break;
            case SetOp::Intersect:
                if (in_b[key(c)]) append_byte(out, c);
                break;
            case SetOp::Exclude:
                if (!in_b[key(c)]) append_byte(out, c);
                break;
            case SetOp::Difference:
                if (!in_b[key(c)]) add_once(c);
                break;
        }
    }
    if (op == SetOp::Union || op == SetOp::Difference) {
        for (int64_t i = 0; i < sb->length; ++i) {
            uint8_t c = sb->data.bytes[i];
            if (op == SetOp::Union || !in_a[key(c)]) add_once(c);
        }
    }
}

// Bitsets combine byte by byte; the shorter one counts as zeros past its end. difference
// is the symmetric difference, as it is for blocks.
void bitset_op(Value& result, SetOp op, const Value& set1, const Value& set2) {
    const Series* sa = series_of(set1);
    const Series* sb = series_of(set2);
    int64_t n = std::max(sa->length, sb->length);
    Series* out = new_series(SeriesKind::Bytes, n);
    set_length(out, n);
    for (int64_t i = 0; i < n; ++i) {
        uint8_t x = i < sa->length ? sa->data.bytes[i] : 0;
        uint8_t y = i < sb->length ? sb->data.bytes[i] : 0;
        uint8_t r = 0;
        switch (op) {
            case SetOp::Union:
                r = x | y;
                break;
            case SetOp::Intersect:
                r = x & y;
                break;
            case SetOp::Exclude:
                r = x & static_cast<uint8_t>(~y);
                break;
            case SetOp::Difference:
                r = x ^ y;
                break;
        }
        out->data.bytes[i] = r;
    }
    make_series_value(result, TypeCode::Bitset, out);
}

inline bool is_byte_set(const Value& v) {
    return is_text(v) || v.type == TypeCode::Binary;
}

void set_op(Value& result, Value* args, SetOp op) {
    const Value& set1 = args[0];
    const Value& set2 = args[1];
    bool cased = refinement_given(args, "case");
    int64_t size = 1;
    if (!refinement_given(args, "skip") ||
        !(whole_number(refinement_arg(args, "skip"), &size) && size > 1))
        size = 1;
    if (is_block_or_paren(set1) && is_block_or_paren(set2)) {
        block_set_op(result, op, set1, set2, cased, size);
    } else if (set1.type == TypeCode::Bitset && set2.type == TypeCode::Bitset) {
        bitset_op(result, op, set1, set2);
    } else if (is_byte_set(set1) && is_byte_set(set2) &&
               (set1.type == TypeCode::Binary) == (set2.type == TypeCode::Binary)) {
        byte_set_op(result, op, set1, set2, cased);
    } else {
        result = set1;
    }
}

// The first extreme cell of a block from its head (only record heads with /skip), as a
// new block of the cell and its position; an empty block for anything else.
void extreme_of(Value& result, Value* args, int want) {
    const Value& block = args[0];
    make_block(result, 2);
    if (!is_block_or_paren(block)) return;
    int64_t size = 1;
    if (!refinement_given(args, "skip") ||
        !(whole_number(refinement_arg(args, "skip"), &size) && size > 1))
        size = 1;
    const Series* s = series_of(block);
    if (s->length == 0) return;
    int64_t best = 0;
    for (int64_t i = size; i < s->length; i += size)
        if (compare_values(s->data.cells[i], s->data.cells[best]) == want) best = i;
    append_cell(series_of(result), s->data.cells[best]);
    Value position;
    make_integer(position, best + 1);
    append_cell(series_of(result), position);
}

}  // namespace

void native_union(Value& result, Value* args, int) {
    set_op(result, args, SetOp::Union);
}
void native_intersect(Value& result, Value* args, int) {
    set_op(result, args, SetOp::Intersect);
}
void native_difference(Value& result, Value* args, int) {
    set_op(result, args, SetOp::Difference);
}
void native_exclude(Value& result, Value* args, int) {
    set_op(result, args, SetOp::Exclude);
}

void native_minimum_of(Value& result, Value* args, int) {
    extreme_of(result, args, -1);
}
void native_maximum_of(Value& result, Value* args, int) {
    extreme_of(result, args, 1);
}

void native_complement(Value& result, Value* args, int) {
    const Value& v = args[0];
    switch (v.type) {
        case TypeCode::Integer:
            make_integer(result, ~v.p.i);
            return;
        case TypeCode::Logic:
            make_logic(result, v.p.i == 0);
            return;
        case TypeCode::Bitset: {
            const Series* from = series_of(v);
            Series* out = new_series(SeriesKind::Bytes, from->length);
            set_length(out, from->length);
            for (int64_t i = 0; i < from->length; ++i)
                out->data.bytes[i] = static_cast<uint8_t>(~from->data.bytes[i]);
            make_series_value(result, TypeCode::Bitset, out);
            return;
        }
        default:
            result = v;
    }
}
