// Intrinsics: native forms of library functions that scripts call in tight loops.
//
// A library function such as `append` is written in the language, so each call pays for a
// user-function call plus the natives its body calls. An intrinsic does the same work in
// C++ with the same natives, and is used only while that gives exactly what the body
// would:
// - the body is intact: it read as the intrinsic expects when the intrinsic was attached,
//   and no script has been handed the body since (the only way to change it is through a
//   reference to it: `second` of the function, the `body-of` native, `bind` of an object
//   holding it); every place that hands it out calls body_exposed;
// - every word of the body outside the function's own frame still names the native it
//   named when the intrinsic was attached, so a script that redefines one is obeyed;
// - the intrinsic declines arguments for which the natives would run script code (ports,
//   functions given as values) or the loop limit would end a loop early.
// When any of this fails the intrinsic returns false and the body runs as written. A body
// that runs with one of its words redefined may hand its blocks to script code, so the
// intrinsic then stops for good.
//
// The library text marks each function that has an intrinsic with a comment line
// "; [intrinsic]" above its definition; a unit test checks that every marked function has
// its intrinsic after boot, so a body changed in the library cannot silently turn the
// intrinsic off. The C++ names the natives it uses by the words and paths of the body
// ("insert/only", "change/part"), never by position. (docs/fast-paths.md)
#pragma once

#include <span>
#include <string_view>

#include "core/call.h"
#include "core/context.h"
#include "core/native_table.h"
#include "core/series.h"
#include "core/value.h"

// Runs the function's work on its argument array (laid out as for the frame) and returns
// true, or returns false, having changed nothing, when the body must run instead.
using IntrinsicRun = bool (*)(Value& result, FunctionRecord* f, Value* args);

// A word of the body outside the frame, and the native it must name.
struct IntrinsicGuard {
    const Value* word;  // the cell in the body (a word, or the head of a path)
    int path_length;    // the length of the path it heads; 0 for a plain word
    NativeHandler handler;
    int check;  // its entry in the checks: words of one name and binding share one
};

// A native that an intrinsic calls, named as the body calls it: a word ("find") or a path
// ("find/case"), and the handler the name must reach.
struct IntrinsicUse {
    const char* spelled;
    NativeHandler handler;
};

// One lookup the guards need, made on each call.
struct IntrinsicCheck {
    const Value* word;
    NativeHandler handler;
    FunctionRecord* seen;  // the record that last passed
    Value* slot;           // where the word was found, while the shape version holds
};

struct Intrinsic {
    IntrinsicRun run;
    Series* body;  // the body's series when the intrinsic was attached
    bool intact;   // no script has been handed the body since
    int guard_count;
    IntrinsicGuard* guards;  // in the order the words stand in the body, depth first
    int check_count;
    IntrinsicCheck* checks;
    uint64_t slots_version;  // the shape version the checks' slots were found under
    int* uses;               // for each use given when attached, its guard (the first so spelled)
    // The body's first top-level blocks (branches an intrinsic reports errors in), found
    // when attached: the body cannot change while the intrinsic applies. Those past the
    // body's blocks stay null.
    static constexpr int kBlocks = 4;
    struct Block {
        Series* series;
        int64_t index;
    } blocks[kBlocks];
};

// Called wherever a function's body is handed to script code or changed in place.
inline void body_exposed(FunctionRecord* f) {
    if (f && f->intrinsic) f->intrinsic->intact = false;
}

// Argument arrays of the natives an intrinsic calls have room for this many cells.
constexpr int kIntrinsicMaxCells = 16;

// True when the intrinsic of `f` may stand for its body now: the body is intact and each
// guard's word names its native (through a record whose argument array fits in
// kIntrinsicMaxCells). A redefined word stops the intrinsic for good.
inline bool intrinsic_applies(FunctionRecord* f);

// The native record that use `k` (its position in the uses given to attach_intrinsic)
// names, after intrinsic_applies gave true.
inline FunctionRecord* use_native(const FunctionRecord* f, int k) {
    const Intrinsic* in = f->intrinsic;
    return in->checks[in->guards[in->uses[k]].check].seen;
}
// The refinement word of use `k`, which is a path: the cell after its head.
inline const Value& use_refinement(const FunctionRecord* f, int k) {
    const Intrinsic* in = f->intrinsic;
    return in->guards[in->uses[k]].word[1];
}

// Attaches `run` to the function named by the global word `name` when its body reads as
// `body_text` (the same words and values, bindings aside), every word outside its frame
// names a native, and each of `uses` is spelled in the body and reaches its handler.
// False otherwise (the function then stays as it is).
bool attach_intrinsic(std::string_view name, std::string_view body_text, IntrinsicRun run,
                      std::span<const IntrinsicUse> uses);

// Calls native `f`, a record a guard passed (so it has a table handler), with `args`,
// which has room for max(cell_count, 4) cells, as a call from a block would.
inline void call_native_record(Value& result, FunctionRecord* f, Value* args) {
    struct Running {
        FunctionRecord* saved = g_current_native;
        ~Running() { g_current_native = saved; }
    } running;
    g_current_native = f;
    make_none(result);
    kNativeTable[f->native_row].handler(result, args, f->cell_count);
}

// The flag cell of `f`'s refinement named like the word `name` (exactly, as calls match
// refinements), or -1 when `f` has none of that name.
int refinement_flag_named(const FunctionRecord* f, const Value& name);

// ---- inline definitions ---------------------------------------------------------

// Finds every check's word again (after the shape version moved, or a slot changed).
bool intrinsic_recheck(Intrinsic* in);

inline bool intrinsic_applies(FunctionRecord* f) {
    Intrinsic* in = f->intrinsic;
    if (!in || !in->intact || f->body.p.ser.series != in->body) return false;
    // Where each word is found changes only with the shape version (see context.h); what
    // the slot holds is read on every call.
    if (in->slots_version != g_shape_version) return intrinsic_recheck(in);
    for (int k = 0; k < in->check_count; ++k) {
        const IntrinsicCheck& c = in->checks[k];
        if (c.slot->type != TypeCode::Native || c.slot->p.ptr.function != c.seen)
            return intrinsic_recheck(in);
    }
    return true;
}
