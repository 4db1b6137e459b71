// Intrinsics: native forms of library functions that scripts call in tight loops.
//
// A library function such as `append` is written in the language, so each call pays for a
// user-function call plus the natives its body calls. An intrinsic does the same work in
// C++ and is used only while that gives exactly what the body would:
// - the body is intact: it read as the intrinsic expects when the intrinsic was attached,
//   and no script has been handed the body since (the only way to change it is through a
//   reference to it: `second` of the function, the `body-of` native, `bind` of an object
//   holding it); every place that hands it out calls body_exposed;
// - the words the body calls still name the natives the intrinsic stands for (checked by
//   the intrinsic on each call), so a script that redefines one of them is obeyed;
// - the intrinsic declines arguments for which the natives would run script code (ports).
// When any of this fails the intrinsic returns false and the body runs as written. A body
// that ever runs with one of its words redefined may hand its blocks to script code, so
// the intrinsic then stops for good.
#pragma once

#include <string_view>

#include "core/call.h"
#include "core/context.h"
#include "core/native_table.h"
#include "core/value.h"

// Runs the function's work on its argument array (laid out as for the frame) and returns
// true, or returns false, having changed nothing, when the body must run instead.
using IntrinsicRun = bool (*)(Value& result, FunctionRecord* f, Value* args);

struct Intrinsic {
    IntrinsicRun run;
    Series* body;  // the body's series when the intrinsic was attached
    bool intact;   // no script has been handed the body since
};

// True while the intrinsic may stand for the body of `f`.
inline bool body_intact(const FunctionRecord* f) {
    const Intrinsic* in = f->intrinsic;
    return in && in->intact && f->body.p.ser.series == in->body;
}

// Called wherever a function's body is handed to script code or changed in place.
inline void body_exposed(FunctionRecord* f) {
    if (f && f->intrinsic) f->intrinsic->intact = false;
}

// Attaches `run` to the function named by the global word `name` when its body reads as
// `body_text` (the same words and values, bindings aside). False when the word names no
// function or the body differs (the function then stays as it is).
bool attach_intrinsic(std::string_view name, std::string_view body_text, IntrinsicRun run);

// Calls native `f` with `args`, which has room for max(cell_count, 4) cells, as a call
// from a block would.
void call_native_record(Value& result, FunctionRecord* f, Value* args);

// True when the word of a body names, now, a native whose table handler is `handler`.
// `seen` remembers the last record that passed, so the usual case is one lookup.
bool names_native_slow(FunctionRecord* f, NativeHandler handler, FunctionRecord*& seen);
inline bool names_native(const Value& word, NativeHandler handler, FunctionRecord*& seen) {
    Value* slot = resolve(word);
    if (!slot || slot->type != TypeCode::Native) return false;
    FunctionRecord* f = slot->p.ptr.function;
    return f == seen || names_native_slow(f, handler, seen);
}
