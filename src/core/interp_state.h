// The interpreter's mutable state, listed in one place. Each global lives beside the code
// that owns it and is declared in that code's header; this list names every one that the
// evaluator reads to decide what happens next, and InterpreterState copies all of them, so
// that code entered from outside the evaluator (a foreign library's callback, see
// callback.h) can run script code and leave the interpreter exactly as it found it.
//
//   global              owner            what it holds
//   g_current           context.h        where unbound words start their lookup
//   g_trap_depth        errors.h         active trap points; none means an error ends the run
//   g_catch_depth       errors.h         active catch points; none makes throw an error
//   g_stop              errors.h         break or return waiting to end blocks
//   g_return_slot       errors.h         the value a return carries
//   g_error             errors.h         the last raised error
//   g_current_native    call.h           the native whose handler is running
//   g_pending_count     call.h           refinements a path named for the next call
//     (and the names)
//   g_last_eval         eval.h           block and position of the term being evaluated
//   g_collect_buffer    interp_state.h   the block `keep` appends to inside `collect`
//   g_collecting        interp_state.h   whether a collect is running
//
// Not state, and never saved: g_global (fixed after boot), g_stack_floor (one thread; an
// interrupt request raises it, and must reach the code a callback runs as well),
// and the caches (lookup cache and shape version, refinement slot cache, call paths,
// integer operations and intrinsics of function records; docs/fast-paths.md), which stay
// valid whatever the evaluator does. Subsystem state that no script control flow depends
// on (the random generator, the raster pen, mold's indent) is not listed either.
#pragma once

#include <cstdint>

#include "core/call.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/value.h"

extern Value g_collect_buffer;
extern bool g_collecting;

struct InterpreterState {
    Context* current;
    int trap_depth;
    int catch_depth;
    Stop stop;
    Value return_slot;
    ErrorState error;
    FunctionRecord* current_native;
    int pending_count;
    uint32_t pending[kMaxPending];
    EvalPosition last_eval;
    Value collect_buffer;
    bool collecting;
};

// Copies every global listed above into `out`.
void save_interpreter_state(InterpreterState& out);
// Puts every global back as `saved` holds it.
void restore_interpreter_state(const InterpreterState& saved);
// The state a fresh entry from outside starts with: no stop signal, no pending
// refinements, no running native, no catch or collect to reach; the context and the
// trap depth stay as they are.
void reset_for_entry();
