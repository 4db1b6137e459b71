// Natives whose handler does no work, in one place. Each row of the native table that
// names one of these answers a fixed result: none, its first argument, true or false.
// A native that gains real behaviour gets a handler of its own and leaves this file.
#include "core/core_natives.h"
#include "core/errors.h"

// read-io, write-io, update, query, access-os, set-browser-path, do-browser,
// get-modes, set-modes, create-link, trace, stats, recycle, comment.
void native_inert_none(Value&, Value*, int) {}

// protect, unprotect, secure, hide, else, unbind, path, alias: there is no write
// protection and no binding to undo, so the value passes through unchanged.
void native_inert_identity(Value& result, Value* args, int) {
    result = args[0];
}

// bound?, script?.
void native_inert_true(Value& result, Value*, int) {
    make_logic(result, true);
}

// input?, connected?, event?.
void native_inert_false(Value& result, Value*, int) {
    make_logic(result, false);
}

// An error! value with every field empty.
void native_error(Value& result, Value*, int) {
    make_empty_error(result);
}
