// The native-stack guard: every recursive walker calls check_stack once per level, and
// deep recursion ends in a catchable stack-overflow error instead of a crash.
#include <cstdint>

#include "core/errors.h"
#include "core/eval.h"

uintptr_t g_stack_floor = 0;

void set_stack_limit(void* base, size_t usable) {
    uintptr_t b = reinterpret_cast<uintptr_t>(base);
    g_stack_floor = base && usable < b ? b - usable : 0;
}

void raise_stack_overflow() {
    // Leave room for the error's own unwinding and reporting.
    uintptr_t saved = g_stack_floor;
    g_stack_floor = 0;
    struct Restore {
        uintptr_t value;
        ~Restore() { g_stack_floor = value; }
    } restore{saved};
    raise_error("stack-overflow");
}

// ---- the interpreter thread ------------------------------------------------------

#include <pthread.h>

#include "core/alloc.h"

namespace {

constexpr size_t kInterpreterStack = 256u * 1024 * 1024;  // reserved, touched on demand
constexpr size_t kStackMargin = 4u * 1024 * 1024;         // room for natives past the check

struct ThreadStart {
    void (*fn)(void*);
    void* arg;
};

void* thread_main(void* p) {
    auto* start = static_cast<ThreadStart*>(p);
    char base;
    set_stack_limit(&base, kInterpreterStack - kStackMargin);
    start->fn(start->arg);
    return nullptr;
}

}  // namespace

void run_on_interpreter_stack(void (*fn)(void*), void* arg) {
    ThreadStart start{fn, arg};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kInterpreterStack);
    pthread_t thread;
    if (pthread_create(&thread, &attr, thread_main, &start) != 0) {
        // No thread could be had: run here with the guard set for the main stack.
        char base;
        set_stack_limit(&base, 6u * 1024 * 1024);
        fn(arg);
    } else {
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attr);
}
