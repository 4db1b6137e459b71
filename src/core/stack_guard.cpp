// The native-stack guard: every recursive walker calls check_stack once per level, and
// deep recursion ends in a catchable stack-overflow error instead of a crash. The same
// check serves interrupts: a request lifts the floor above every stack address, so the
// next check anywhere in the evaluator takes the slow path and raises the interrupt there,
// and the common path stays one comparison.
#include <csignal>
#include <cstdint>

#include "core/errors.h"
#include "core/eval.h"

uintptr_t g_stack_floor = 0;
volatile sig_atomic_t g_interrupt_pending = 0;

namespace {

uintptr_t g_real_floor = 0;  // the floor while no interrupt is pending
void (*g_interrupt_hook)() = nullptr;

}  // namespace

void set_stack_limit(void* base, size_t usable) {
    uintptr_t b = reinterpret_cast<uintptr_t>(base);
    g_real_floor = base && usable < b ? b - usable : 0;
    g_stack_floor = g_interrupt_pending ? UINTPTR_MAX : g_real_floor;
}

void request_interrupt() {
    g_interrupt_pending = 1;
    __atomic_store_n(&g_stack_floor, UINTPTR_MAX, __ATOMIC_RELAXED);
}

void set_interrupt_hook(void (*hook)()) {
    g_interrupt_hook = hook;
}

void clear_interrupt() {
    g_interrupt_pending = 0;
    g_stack_floor = g_real_floor;
}

void take_interrupt() {
    clear_interrupt();
    if (g_interrupt_hook) g_interrupt_hook();
    raise_error("interrupted");
}

void raise_stack_overflow() {
    if (g_interrupt_pending) take_interrupt();
    // Leave room for the error's own unwinding and reporting.
    g_stack_floor = 0;
    struct Restore {
        ~Restore() { g_stack_floor = g_interrupt_pending ? UINTPTR_MAX : g_real_floor; }
    } restore;
    raise_error("stack-overflow");
}

// ---- the interpreter thread ------------------------------------------------------

#include <pthread.h>

#include "core/alloc.h"

namespace {

// AddressSanitizer skips its clean-up of a stack this large (it is taken for a thread
// switch), so sanitizer builds get a smaller one; their frames are larger too, and the
// check still ends deep recursion with stack-overflow well before the end.
#if defined(__SANITIZE_ADDRESS__)
#define TAVOK_SMALL_STACK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVOK_SMALL_STACK 1
#endif
#endif
#ifdef TAVOK_SMALL_STACK
constexpr size_t kInterpreterStack = 60u * 1024 * 1024;  // under its 64 MB limit
#else
constexpr size_t kInterpreterStack = 256u * 1024 * 1024;  // reserved, touched on demand
#endif
constexpr size_t kStackMargin = 4u * 1024 * 1024;  // room for natives past the check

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
