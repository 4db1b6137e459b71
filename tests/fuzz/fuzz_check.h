// Invariants every scanned value must satisfy, shared by the fuzz targets. A violation
// stops the fuzzer with a trap, so it reports the input.
#pragma once

#include <cstdint>

#include "core/series.h"
#include "core/symbols.h"
#include "core/value.h"

// Ends the process on the spot when the condition is false; nothing is unwound, and the fuzzer's
// crash handling records the input.
inline void fuzz_require(bool ok) {
    if (!ok) __builtin_trap();
}

// Recurses only into the cells of cell series, one depth level per nesting. The branches are an
// else-if chain, so a tuple, word or time is never also checked as a series.
inline void check_scanned(const Value& v, int depth) {
    fuzz_require(depth <= 5002);
    fuzz_require(static_cast<int>(v.type) < kTypeCount);
    if (v.type == TypeCode::Tuple) {
        fuzz_require(tuple_length(v) >= 1 && tuple_length(v) <= kMaxTupleLength);
    } else if (is_any_word(v)) {
        fuzz_require(symbol_of(v) != 0 || symbol_length(symbol_of(v)) == 0);
        fuzz_require(fold_of(v) == fold_of_symbol(symbol_of(v)));
    } else if (v.type == TypeCode::Time) {
        fuzz_require(v.p.time.nanos > -1000000000 && v.p.time.nanos < 1000000000);
    } else if (has_series(v)) {
        Series* s = series_of(v);
        fuzz_require(s != nullptr && index_of(v) == 0);
        fuzz_require(s->length >= 0 && s->length <= s->capacity);
        // A text series keeps a zero byte just past its length, so reading index length must stay
        // inside the buffer.
        if (s->kind == SeriesKind::Text) fuzz_require(s->data.bytes[s->length] == 0);
        if (is_cells(v)) {
            fuzz_require(s->kind == SeriesKind::Cells);
            for (int64_t i = 0; i < s->length; ++i) {
                const Value& cell = *cell_at(s, i);
                if (is_path_type(v.type))
                    fuzz_require(cell.type == TypeCode::Word || cell.type == TypeCode::GetWord ||
                                 cell.type == TypeCode::LitWord || cell.type == TypeCode::Integer);
                check_scanned(cell, depth + 1);
            }
        }
    }
}
