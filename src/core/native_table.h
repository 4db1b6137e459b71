// The one ordered table of natives. Each row names a native, its short argument spec and
// its handler; a row whose handler is null is declared but not built yet and raises
// native-not-implemented when called.
#pragma once

#include "core/value.h"

using NativeHandler = void (*)(Value& result, Value* args, int count);

struct NativeEntry {
    const char* name;
    const char* spec;
    NativeHandler handler;
};

extern const NativeEntry kNativeTable[];
extern const int kNativeCount;

// A native row: the table's rows come first; rows from kNativeCount on are the library's
// own natives, which the boot library declares inside its functions for their use and
// which are never global words (the library's `input` reads its line through one).
const NativeEntry& native_entry(int row);

struct OperatorEntry {
    const char* symbol;
    const char* native;
};
extern const OperatorEntry kOperators[];
extern const int kOperatorCount;

// Index of the first row with exactly this name (the table's rows, then the library's
// own natives), or -1.
int find_native_row(const char* name);

// Registers what each subsystem's datatypes do in make, mold and paths
// (datatype_hooks.h); register_natives does it first.
void register_datatype_behaviour();
// Creates a native! for every row in the global context, then the operator words.
void register_natives();
// Sets the global word `name` to a fresh native! for its first table row.
void restore_native(const char* name);
