// The SIGINT handler: it only records the request (see request_interrupt); the evaluator
// acts on it at its next step, where raising an error is safe.
#include "host/interrupt.h"

#include <unistd.h>

#include <csignal>

#include "core/errors.h"
#include "core/eval.h"

namespace {

InterruptMode g_mode = InterruptMode::Console;

void on_sigint(int) {
    // A script run that does not reach an evaluation step (blocked in a system call) ends
    // at the second Ctrl-C without waiting for it.
    if (g_mode == InterruptMode::Script && g_interrupt_pending) _exit(kInterruptExitCode);
    request_interrupt();
}

// In a script run the interrupt is not an error for the script to catch: it unwinds to
// the host, which flushes standard output and exits.
void end_script_run() {
    throw QuitSignal{kInterruptExitCode};
}

}  // namespace

void install_interrupt_handler(InterruptMode mode) {
    g_mode = mode;
    set_interrupt_hook(mode == InterruptMode::Script ? end_script_run : nullptr);
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read or sleep returns early, so the request is seen soon.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}
