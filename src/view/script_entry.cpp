// The one way from the window system into script code. Every feel handler, action and
// pane function runs through call_handler or run_action, inside a CallbackScope: the state
// of the interpreter is saved and restored around it, every error is caught and reported,
// and dispatch goes on. quit and halt cannot unwind through the window system's frames:
// the scope keeps them and the event loop raises them once the window system returned.
#include <cstdio>
#include <span>

#include "core/callback.h"
#include "core/context.h"
#include "view/view_state.h"

namespace {

enum class CallbackKind { Event, Action };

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

bool call_handler(Value& result, const Value& handler, const Value* args, int count) {
    make_none(result);
    if (handler.type != TypeCode::Function && handler.type != TypeCode::Native) return false;
    if (quit_requested()) return false;
    CallbackScope scope;
    bool ok = scope.call(result, handler, std::span<const Value>(args, static_cast<size_t>(count)));
    if (!ok && !quit_requested()) report(CallbackKind::Event, scope);
    return ok;
}

namespace {

void run_face_action(const Value& face, const FaceWord& word) {
    const Value* field = face_field(face, word);
    if (!field || quit_requested()) return;
    Value action = *field, ignored;
    CallbackScope scope;
    bool ok = true;
    if (action.type == TypeCode::Function || action.type == TypeCode::Native) {
        // The value an action receives is what get-face reads from the face, when the
        // library defines it; none otherwise.
        Value value;
        make_none(value);
        const Value* get_face = global_slot("get-face");
        if (get_face && get_face->type == TypeCode::Function) {
            Value arg[1] = {face};
            if (!scope.call(value, *get_face, std::span<const Value>(arg, 1))) make_none(value);
        }
        ok = scope.call(ignored, action, {face, value});
    } else if (action.type == TypeCode::Block)
        ok = scope.do_block(ignored, action);
    if (!ok && !quit_requested()) report(CallbackKind::Action, scope);
}

}  // namespace

void run_action(const Value& face) {
    run_face_action(face, view_words().action);
}

void run_alt_action(const Value& face) {
    run_face_action(face, view_words().alt_action);
}
