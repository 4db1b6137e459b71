// What a datatype's own subsystem does for it where the kernel and the generic natives
// meet it: making a value, molding it, and its fields in paths. `make`, mold and the path
// evaluator dispatch through this table instead of knowing each datatype, so a new
// datatype (image!, struct!, routine!, library!, date!) adds its behaviour in its own
// folder and one registration line, never a case in a kernel switch.
//
// Each subsystem registers its datatypes in its register_*_datatypes function, which
// register_natives calls (core/native_table.cpp) before the boot texts run.
#pragma once

#include "core/value.h"

struct DatatypeHooks {
    // make <datatype> spec: `args` is make's whole argument array (some datatypes read
    // more than the spec).
    void (*make)(Value& out, const Value& spec, const Value* args, int count) = nullptr;
    // Appends the value's text to the text series `out` (`form`: as form writes it).
    void (*mold)(Series* out, const Value& v, bool form) = nullptr;
    // value/segment in a path: replaces `current` by the field. Raises for a bad segment.
    void (*path_get)(Value& current, const Value& segment) = nullptr;
    // value/segment: new-value as the last segment of a set-path. `slot` is the cell that
    // holds the value (null when the value is not held where a change could be seen).
    void (*path_set)(Value& current, Value* slot, const Value& segment,
                     const Value& new_value) = nullptr;
    // True when get-paths and set-paths walk through the value's word fields to the next
    // segment (a struct's address fields); other datatypes end such a walk.
    bool path_walks_fields = false;
};

void register_datatype_hooks(TypeCode type, const DatatypeHooks& hooks);
// The hooks of a datatype, or null when its subsystem registered none.
const DatatypeHooks* datatype_hooks(TypeCode type);
