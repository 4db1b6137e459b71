// func, does, native, action, op, routine, infix, apply.
#include "core/alloc.h"
#include "core/call.h"
#include "core/context.h"
#include "core/core_natives.h"
#include "core/series.h"

// The first argument is the spec block and the second the body; make_function builds the function
// value from them directly into the result.
void native_func(Value& result, Value* args, int) {
    make_function(result, args[0], args[1]);
}

void native_does(Value& result, Value* args, int) {
    Value spec;
    // An empty block serves as the spec, so the function takes no arguments and args[0] becomes
    // its body.
    make_block(spec);
    make_function(result, spec, args[0]);
}

// A native record without an implementation; assigning it through a set-word whose name
// has a table row connects it to that row.
void native_native(Value& result, Value* args, int) {
    FunctionRecord* f = new_function_record();
    f->is_native = true;
    f->spec = args[0];
    analyse_spec(f, args[0]);
    make_native(result, f);
}

// Action, op and routine each build the same record as native; none of these handlers sets an
// infix or routine mark.
void native_action(Value& result, Value* args, int count) {
    native_native(result, args, count);
}
void native_op(Value& result, Value* args, int count) {
    native_native(result, args, count);
}
void native_routine(Value& result, Value* args, int count) {
    native_native(result, args, count);
}

void native_infix(Value& result, Value* args, int) {
    const Value& name = args[0];
    Value target = args[1];
    // Each early return below leaves this none, so a failed infix answers none.
    make_none(result);
    if (is_any_word(target)) {
        // A word target is swapped for the value it finds from the current context; an unset word
        // ends here.
        Value* found = resolve_from_current(symbol_of(target));
        if (!found) return;
        target = *found;
    }
    if (name.type != TypeCode::String) return;
    if (target.type != TypeCode::Function && target.type != TypeCode::Native) return;
    // The name is taken from the string at its index and set in g_current, the current context.
    set_slot(g_current, intern(text_from_index(name)), target);
    // Only a native record is marked infix; a function target is assigned under the new name but
    // left unmarked.
    if (target.type == TypeCode::Native) target.p.ptr.function->infix = true;
}

void native_apply(Value& result, Value* args, int) {
    const Value& fn = args[0];
    const Value& block = args[1];
    if ((fn.type != TypeCode::Function && fn.type != TypeCode::Native) ||
        block.type != TypeCode::Block) {
        make_none(result);
        return;
    }
    int64_t n = length_from_index(block);
    // Passes at most 64 cells counted from the block's index, so a block with 70 values there
    // hands over only its first 64.
    if (n > 64) n = 64;
    call_with_arguments(result, fn.p.ptr.function,
                        std::span<const Value>(cells_at_index(block), static_cast<size_t>(n)));
}
