// CallbackScope: script code run from a foreign library's callback, with every exit
// trapped and the interpreter state restored afterwards.
#include "core/callback.h"

#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "core/eval.h"

namespace {

bool g_quit_pending = false;
int g_quit_code = 0;

}  // namespace

CallbackScope::CallbackScope() {
    save_interpreter_state(saved);
}

CallbackScope::~CallbackScope() {
    restore_interpreter_state(saved);
}

bool CallbackScope::run_trapped(void (*fn)(void*), void* arg) {
    failure = ErrorState{};
    reset_for_entry();
    g_current = saved.current;
    g_trap_depth = saved.trap_depth + 1;  // raise_error throws to here, never ends the run
    bool ok = false;
    try {
        fn(arg);
        ok = true;
    } catch (const ScriptError&) {
        failure = g_error;
    } catch (const ThrowSignal&) {
        // Unreachable while catch depth is zero (throw raises no-catch), kept for
        // handlers that throw one themselves.
        failure.id = "no-catch";
    } catch (const QuitSignal& quit) {
        if (!g_quit_pending) g_quit_code = quit.code;
        g_quit_pending = true;
        failure.id = "quit";
    } catch (const std::bad_alloc&) {
        failure.id = "no-memory";
    } catch (...) {
        // Nothing may reach the foreign library's frames.
        failure.id = "internal";
    }
    g_current = saved.current;
    g_trap_depth = saved.trap_depth;
    return ok;
}

bool CallbackScope::do_block(Value& result, const Value& block) {
    make_none(result);
    return run([&] {
        ::do_block(result, block);
        if (g_stop == Stop::Return) result = g_return_slot;
    });
}

bool CallbackScope::call(Value& result, const Value& function, std::span<const Value> args) {
    make_none(result);
    return run([&] {
        if (function.type == TypeCode::Function || function.type == TypeCode::Native)
            call_with_arguments(result, function.p.ptr.function, args);
        else
            eval_value(result, function);
        if (g_stop == Stop::Return) result = g_return_slot;
    });
}

const char* CallbackScope::error_id() const {
    return failure.id.empty() ? "?" : failure.id.c_str();
}

const char* CallbackScope::error_arg1() const {
    return failure.arg1.c_str();
}

const char* CallbackScope::error_arg2() const {
    return failure.arg2.c_str();
}

bool quit_requested() {
    return g_quit_pending;
}

void raise_deferred_quit() {
    if (!g_quit_pending) return;
    g_quit_pending = false;
    throw QuitSignal{g_quit_code};
}
