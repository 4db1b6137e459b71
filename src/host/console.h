// The script runner and the interactive console.
#pragma once

#include "core/value.h"

// Evaluates `block` in the current context under a trap point. An error is reported on
// standard error as "** Script error: id arg1 arg2" and gives none. Afterwards the stop
// signal is clear and the current context is the one current before the call.
Value run_protected(const Value& block);

// Prints the error line for the last raised error (g_error) to standard error.
void print_script_error();

// Prompts, reads, evaluates and prints results until standard input ends; returns the
// process exit code.
int run_console();
