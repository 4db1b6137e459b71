// The one way from the window system into script code. Every feel handler, action and
// pane function runs through run_trapped: the interpreter's state is saved and restored
// around it, every error is caught and reported, and dispatch goes on. quit and halt
// cannot unwind through the window system's frames, so they are kept and raised again
// once the event loop has returned to the interpreter (see rethrow_pending_quit).
#include "core/callback.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>

#include "core/alloc.h"
#include "core/call.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/series.h"
#include "view/view_callback.h"
#include "view/view_state.h"

namespace {

void report(CallbackKind kind, const CallbackScope& scope) {
    if (kind == CallbackKind::Action) {
        std::printf("** Vazi action error: %s %s\n", scope.error_id(), scope.error_arg1());
        std::fflush(stdout);
    } else {
        std::fflush(stdout);
        std::fprintf(stderr, "** Vazi event error: %s %s\n", scope.error_id(), scope.error_arg1());
    }
}

}  // namespace

bool run_trapped(CallbackKind kind, const std::function<void()>& body) {
    if (quit_requested()) return false;
    CallbackScope scope;
    bool ok = scope.run(body);
    if (!ok && !quit_requested()) report(kind, scope);
    return ok;
}

void rethrow_pending_quit() {
    raise_deferred_quit();
}

bool quit_pending() {
    return quit_requested();
}

bool call_handler(Value& result, const Value& handler, const Value* args, int count) {
    make_none(result);
    if (handler.type != TypeCode::Function && handler.type != TypeCode::Native) return false;
    FunctionRecord* f = handler.p.ptr.function;
    return run_trapped(CallbackKind::Event, [&] {
        int cells = std::max({f->cell_count, count, 16});
        GcVector<Value> array(static_cast<size_t>(cells));
        for (int i = 0; i < count; ++i) array[i] = args[i];
        Value answer;
        invoke_function(answer, f, array.data(), std::max(f->cell_count, count));
        result = answer;
    });
}

void run_action(const Value& face) {
    const Value* field = face_field(face, view_words().action);
    if (!field) return;
    Value action = *field;
    if (action.type == TypeCode::Function || action.type == TypeCode::Native) {
        FunctionRecord* f = action.p.ptr.function;
        run_trapped(CallbackKind::Action, [&] {
            GcVector<Value> array(static_cast<size_t>(std::max(f->cell_count, 16)));
            array[0] = face;
            Value ignored;
            invoke_function(ignored, f, array.data(), std::max(f->cell_count, 2));
        });
    } else if (action.type == TypeCode::Block) {
        run_trapped(CallbackKind::Action, [&] {
            Value ignored;
            do_block(ignored, action);
        });
    }
}
