// Start-up: the global context, natives, datatypes, constants, the system object and the
// boot texts, in their fixed order.
#pragma once

#include "core/value.h"

void boot_interpreter();

// Evaluates a block under a trap of its own; an error prints "** module <name> stopped"
// and the run goes on. Returns false after an error.
bool run_module(const char* name, const Value& block);
