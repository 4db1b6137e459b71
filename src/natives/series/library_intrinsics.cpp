// Native forms of the boot library's series functions (see core/intrinsic.h): the work
// of their bodies, done with the same natives, while those bodies and natives are intact.
#include "core/core_natives.h"
#include "core/eval.h"
#include "core/intrinsic.h"
#include "core/series.h"
#include "core/symbols.h"
#include "natives/series/series_natives.h"
#include "natives/series/series_util.h"

namespace {

constexpr int kMaxCells = 8;

// One argument array for the natives a body calls in turn, all none to start with; each
// call sets the cells it passes and the next one puts them back to none.
struct Args {
    Value cells[kMaxCells];
    Args() {
        for (Value& c : cells) make_none(c);
    }
};

bool fits(const FunctionRecord* f) { return f->cell_count <= kMaxCells; }

// The flag cell of the refinement named like the path segment `name`, or -1 (a path
// refinement the function lacks is ignored by the call).
int flag_of(const FunctionRecord* f, const Value& name) {
    for (int j = 0; j < f->refinement_count; ++j)
        if (f->refinement_names[j] == symbol_of(name)) return f->refinement_flags[j];
    return -1;
}

// append series value /only:
//   head either only [insert/only tail series :value] [insert tail series :value]
constexpr const char* kAppendBody =
    "head either only [insert/only tail series :value] [insert tail series :value]";

bool append_intrinsic(Value& result, FunctionRecord* f, Value* args) {
    static FunctionRecord *head, *either, *insert, *tail;
    if (!body_intact(f)) return false;
    const Value* body = cells_at_index(f->body);
    bool only = is_true(args[2]);
    const Value& branch = body[only ? 3 : 4];
    const Value* calls = cells_at_index(branch);
    const Value& insert_word = only ? cells_at_index(calls[0])[0] : calls[0];
    if (!names_native(body[0], native_head, head) || !names_native(body[1], native_either, either) ||
        !names_native(insert_word, native_insert, insert) ||
        !names_native(calls[1], native_tail, tail) || !fits(head) || !fits(insert) ||
        !fits(tail)) {
        // The body will run with a word of its own redefined, which may keep its blocks.
        f->intrinsic->intact = false;
        return false;
    }
    // insert into anything else (a port) may run script code.
    if (!is_editable(args[0])) return false;

    // Errors raised by insert are reported where the body would have been.
    g_last_eval.series = series_of(branch);
    g_last_eval.position = index_of(branch) + 3;
    Args a;
    a.cells[0] = args[0];
    Value at;
    call_native_record(at, tail, a.cells);
    a.cells[0] = at;
    a.cells[1] = args[1];
    int flag = only ? flag_of(insert, cells_at_index(calls[0])[1]) : -1;
    if (flag >= 0) make_logic(a.cells[flag], true);
    Value inserted;
    call_native_record(inserted, insert, a.cells);
    a.cells[0] = inserted;
    make_none(a.cells[1]);
    if (flag >= 0) make_none(a.cells[flag]);
    call_native_record(result, head, a.cells);
    return true;
}

}  // namespace

void attach_series_intrinsics() { attach_intrinsic("append", kAppendBody, append_intrinsic); }
