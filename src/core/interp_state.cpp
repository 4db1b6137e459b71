// Saving and restoring the interpreter state listed in interp_state.h.
#include "core/interp_state.h"

#include <cstring>

#include "core/context.h"

Value g_collect_buffer;
bool g_collecting = false;

// The whole pending array is copied, kMaxPending entries, not just the first pending_count.
void save_interpreter_state(InterpreterState& out) {
    out.current = g_current;
    out.trap_depth = g_trap_depth;
    out.catch_depth = g_catch_depth;
    out.stop = g_stop;
    out.return_slot = g_return_slot;
    out.error = g_error;
    out.current_native = g_current_native;
    out.pending_count = g_pending_count;
    std::memcpy(out.pending, g_pending, sizeof out.pending);
    out.last_eval = g_last_eval;
    out.collect_buffer = g_collect_buffer;
    out.collecting = g_collecting;
}

// Each global set by save_interpreter_state is written back here, including the error state and
// the last evaluated position.
void restore_interpreter_state(const InterpreterState& saved) {
    g_current = saved.current;
    g_trap_depth = saved.trap_depth;
    g_catch_depth = saved.catch_depth;
    g_stop = saved.stop;
    g_return_slot = saved.return_slot;
    g_error = saved.error;
    g_current_native = saved.current_native;
    g_pending_count = saved.pending_count;
    std::memcpy(g_pending, saved.pending, sizeof saved.pending);
    g_last_eval = saved.last_eval;
    g_collect_buffer = saved.collect_buffer;
    g_collecting = saved.collecting;
}

// Besides the context and the trap depth, g_error and g_last_eval are also left as they are.
void reset_for_entry() {
    g_catch_depth = 0;
    g_stop = Stop::None;
    make_none(g_return_slot);
    g_current_native = nullptr;
    // Only the count is zeroed; the names already in g_pending stay unchanged.
    g_pending_count = 0;
    make_none(g_collect_buffer);
    g_collecting = false;
}
