// Start-up: the global context, natives, datatypes, constants, the system object and the
// boot texts, in their fixed order.
#pragma once

#include "core/value.h"

// Restores the booted heap from its image when one fits this executable, else runs the
// boot texts; then the steps that depend on the run (the environment's extra module).
void boot_interpreter();
// The boot up to the steps that depend on the run: what the image saves.
void boot_run_independent();

// Evaluates a block under a trap of its own; an error prints "** module <name> stopped"
// and the run goes on. Returns false after an error.
bool run_module(const char* name, const Value& block);
