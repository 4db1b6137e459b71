// Intrinsics: the body check, attaching, and calling natives from C++ as a block would.
#include "core/intrinsic.h"

#include <cstring>

#include "core/alloc.h"
#include "core/context.h"
#include "core/series.h"
#include "text/scanner.h"

namespace {

// The same words and values in the same nesting, whatever the words are bound to.
bool same_text(const Value& a, const Value& b) {
    if (a.type != b.type) return false;
    if (is_any_word(a)) return symbol_of(a) == symbol_of(b);
    if (!is_cells(a)) return std::memcmp(&a.p, &b.p, sizeof a.p) == 0 && a.slot == b.slot;
    if (index_of(a) != index_of(b)) return false;
    Series* x = series_of(a);
    Series* y = series_of(b);
    if (x->length != y->length) return false;
    for (int64_t i = 0; i < x->length; ++i)
        if (!same_text(x->data.cells[i], y->data.cells[i])) return false;
    return true;
}

}  // namespace

bool attach_intrinsic(std::string_view name, std::string_view body_text, IntrinsicRun run) {
    Value* slot = global_slot(name);
    if (!slot || slot->type != TypeCode::Function) return false;
    FunctionRecord* f = slot->p.ptr.function;
    Value expected;
    scan_text(expected, body_text);
    if (!is_cells(f->body) || !same_text(f->body, expected)) return false;
    Intrinsic* in = gc_new<Intrinsic>();
    in->run = run;
    in->body = series_of(f->body);
    in->intact = true;
    f->intrinsic = in;
    return true;
}

void call_native_record(Value& result, FunctionRecord* f, Value* args) {
    invoke_function(result, f, args, f->cell_count);
}

bool names_native_slow(FunctionRecord* f, NativeHandler handler, FunctionRecord*& seen) {
    if (f->is_routine || f->native_row < 0 || kNativeTable[f->native_row].handler != handler)
        return false;
    seen = f;
    return true;
}
