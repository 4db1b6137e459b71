// Integer handles for values that a foreign library keeps (a window's face, a timer's
// action, a transfer's port). The library holds only the integer; the value stays in a
// registry in collected memory, reachable from here, so the collector keeps it alive and
// no collected pointer ever sits where the collector cannot see it.
//
// A handle is a positive int: the slot's position and a generation that changes each time
// the slot is reused, so a released handle, or one the registry never gave, finds nothing.
// (After 2,048 reuses of the same slot a generation repeats.)
#pragma once

#include "core/value.h"

// Registers `v` and gives its handle. Raises no-memory past about a million live handles.
int handle_register(const Value& v);
// The value registered under `handle`, or null when the handle is stale or unknown. The
// pointer stays valid until the next handle_register.
Value* handle_lookup(int handle);
// Forgets the value; false when the handle is stale or unknown.
bool handle_release(int handle);
// Number of live handles.
int handle_count();
