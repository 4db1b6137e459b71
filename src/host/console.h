// The script runner and the interactive console.
#pragma once

#include <string>

#include "core/value.h"

// Evaluates `block` in the current context under a trap point. An error is reported on
// standard error as "** Script error: id arg1 arg2" and gives none. Afterwards the stop
// signal is clear and the current context is the one current before the call. `failed`,
// when given, is set to whether an error ended the evaluation.
Value run_protected(const Value& block, bool* failed = nullptr);

// Prints the error line for the last raised error (g_error) to standard error.
void print_script_error();

// Prompts, reads, evaluates and prints results until standard input ends; returns the
// process exit code.
int run_console();

// Reads one line of standard input into `line` (with its line end): through the line
// editor with `prompt` when standard input and output are a terminal, else after printing
// `prompt` plainly (at most 8191 characters; a longer line comes in pieces). Ctrl-C ends
// the read (Interrupted), or, at a terminal, may clear the line and let editing go on
// (LineAfterInterrupt: the line was typed after it).
enum class LineRead { Line, End, Interrupted, LineAfterInterrupt };
LineRead console_read_line(const char* prompt, std::string& line);
