// Entering script code from a foreign library's callback (a window event, a timer, a
// transfer's progress, an external routine calling back). The library's frames lie between
// the callback and the native that entered the library, so nothing may unwind through
// them: every error, throw and quit is caught here, and the interpreter state is put back
// as it was, whatever the script code did.
//
//   CallbackScope scope;
//   Value result;
//   if (!scope.call(result, handler, {face, event}))
//       std::fprintf(stderr, "** Vazi event error: %s %s\n", scope.error_id(), scope.error_arg1());
//
// A quit or halt inside the callback cannot end the process from there: the scope keeps
// its exit code, quit_requested() turns true, and the native that entered the library
// calls raise_deferred_quit() once the library has returned.
#pragma once

#include <initializer_list>
#include <span>
#include <type_traits>

#include "core/interp_state.h"

struct CallbackScope {
    // Saves the whole interpreter state and starts from a fresh entry (reset_for_entry)
    // under a trap point of its own.
    CallbackScope();
    // Puts every saved global back.
    ~CallbackScope();
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

    // Runs `body` with every error, throw and quit trapped; true when it ended without
    // one. A break or return ends the body and counts as completion. Each run starts
    // from the entry state again, so one scope may run several calls in turn.
    template <typename Body>
    bool run(Body&& body) {
        using Callable = std::remove_reference_t<Body>;
        return run_trapped(&call_body<Callable>,
                           const_cast<void*>(static_cast<const void*>(&body)));
    }
    // Evaluates a block in the current context; a return gives the returned value.
    bool do_block(Value& result, const Value& block);
    // Calls a function or native value with the arguments given by position (refinements
    // off, missing arguments none). Any other value is evaluated as it would be alone.
    bool call(Value& result, const Value& function, std::span<const Value> args);
    bool call(Value& result, const Value& function, std::initializer_list<Value> args) {
        return call(result, function, std::span<const Value>(args.begin(), args.size()));
    }

    // The error that ended the last run: its id ("?" when it has none) and first and
    // second argument texts ("" when absent), as the "** Script error" line shows them.
    const char* error_id() const;
    const char* error_arg1() const;
    const char* error_arg2() const;
    const ErrorState& error() const { return failure; }

    bool run_trapped(void (*fn)(void*), void* arg);
    template <typename Callable>
    static void call_body(void* body) {
        (*static_cast<Callable*>(body))();
    }

    InterpreterState saved;
    ErrorState failure;
};

// True once a quit or halt was caught by a CallbackScope and not yet raised again.
bool quit_requested();
// Throws the QuitSignal a callback caught, if any (and forgets it); else returns.
void raise_deferred_quit();
