// Ctrl-C. At the console an interrupt stops the evaluation in progress with the catchable
// `interrupted` error and the console prompts again with every word kept; in a script run
// it ends the process with exit code 130 once what was printed is flushed.
#pragma once

enum class InterruptMode { Console, Script };

// Installs the SIGINT handler for the way the process runs.
void install_interrupt_handler(InterruptMode mode);

// The exit code of a process ended by an interrupt.
constexpr int kInterruptExitCode = 130;
