// The evaluator: walks a block left to right, one expression at a time, with infix
// operators folding the following terms and no precedence.
#pragma once

#include <csignal>
#include <cstdint>

#include "core/value.h"

// Evaluates `block` from its index to the end with `ctx` current (restored afterwards).
// Stops early when the stop signal is set. An empty block gives unset.
void eval_block(Value& result, const Value& block, Context* ctx);
// eval_block with the current context; what natives call to run a block argument.
void do_block(Value& result, const Value& block);
// One expression at `*pos` (a term and the infix chain after it); advances `*pos`.
void eval_expression(Value& result, const Value& block, int64_t* pos);
// Exactly one term at `*pos`; at the end of the block gives unset without moving.
void eval_term(Value& result, const Value& block, int64_t* pos);
// Evaluates a single value as if it stood alone in a block.
void eval_value(Value& result, const Value& v);

// Raises stack-overflow when the native stack is nearly exhausted. Every recursive walker
// (evaluator, mold, copy/deep, parse, face walks) calls it once per level.
inline void check_stack();
// Records the bottom of the interpreter thread's stack and its usable size.
void set_stack_limit(void* base, size_t usable);

// The lowest stack address the interpreter may use before it raises stack-overflow
// (0 when no limit is set).
extern uintptr_t g_stack_floor;
[[noreturn]] void raise_stack_overflow();

// Interrupts (Ctrl-C): request_interrupt, safe in a signal handler, makes the next stack
// check raise the catchable `interrupted` error; long natives that run no evaluation call
// check_interrupt in their loops. The hook, when set, runs first (a script run ends the
// process there instead). clear_interrupt drops a request not yet taken.
extern volatile sig_atomic_t g_interrupt_pending;
void request_interrupt();
void clear_interrupt();
void set_interrupt_hook(void (*hook)());
[[noreturn]] void take_interrupt();
inline void check_interrupt() {
    if (g_interrupt_pending) take_interrupt();
}

inline void check_stack() {
    // The stack pointer itself where it can be read in one instruction: asking for the
    // frame address would give every function that checks a frame pointer to set up.
    uintptr_t sp;
#if defined(__x86_64__)
    asm("mov %%rsp, %0" : "=r"(sp));
#elif defined(__aarch64__)
    asm("mov %0, sp" : "=r"(sp));
#else
    sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
    if (sp < g_stack_floor) raise_stack_overflow();
}

// The block and position of the term being evaluated, for traces and diagnostics.
struct EvalPosition {
    Series* series;  // null before the first term
    int64_t position;
};
extern EvalPosition g_last_eval;

// A new block of the results of each expression of `block` (block! or paren!) from its
// index; any other value is copied unchanged. The stop signal is not consulted.
void reduce_value(Value& out, const Value& block);

// Runs `fn(arg)` on a thread with a stack large enough for deep recursion (the guard
// above is set for it) and waits for it. The interpreter lives on that one thread.
void run_on_interpreter_stack(void (*fn)(void*), void* arg);
