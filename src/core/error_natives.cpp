// try, attempt, disarm, catch, throw, break, return, exit.
#include <new>

#include "core/context.h"
#include "core/core_natives.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/series.h"
#include "core/symbols.h"

namespace {

// Runs a block argument, or evaluates any other value as a single expression.
void run_body(Value& result, const Value& body) {
    if (body.type == TypeCode::Block || body.type == TypeCode::Paren)
        do_block(result, body);
    else
        eval_value(result, body);
}

void set_field(Context* ctx, const char* name, const Value& v) {
    add_word(ctx, intern(name), v);
}

// The fallback names the field when the record has no text, so a record with a null type shows the
// word user.
void word_field(Context* ctx, const char* name, const char* text, const char* fallback) {
    Value w;
    make_word(w, TypeCode::Word, text ? text : fallback);
    set_field(ctx, name, w);
}

// An error argument as disarm shows it, by the kind recorded when the error was built.
void disarmed_arg(Value& out, const char* text, uint8_t kind) {
    // The kind numbers come from the error record: 1 is a lit-word, 4 a word, 3 a list of datatype
    // names, and any other nonzero kind (errors.cpp stores 2) a string.
    if (!text || kind == 0) return make_none(out);
    switch (kind) {
        case 1:
            return make_word(out, TypeCode::LitWord, text);
        case 4:
            return make_word(out, TypeCode::Word, text);
        case 3: {
            // A space-separated list of datatype names becomes a block of datatypes.
            make_block(out);
            for_each_spaced_word(text, [&out](std::string_view name) {
                // Names over 127 characters are skipped instead of compared.
                if (name.size() > 127) return;
                int code = -1;
                // Two typeset names stand for one datatype each (any-string! as string!, series!
                // as block!); a name matching neither these nor any type name up to LitPath is
                // dropped, so "integer! foo" gives a block holding integer! alone.
                if (equal_fold(name, "any-string!")) code = static_cast<int>(TypeCode::String);
                if (equal_fold(name, "series!")) code = static_cast<int>(TypeCode::Block);
                for (int c = 0; code < 0 && c <= static_cast<int>(TypeCode::LitPath); ++c)
                    if (equal_fold(name, type_name(static_cast<TypeCode>(c)))) code = c;
                if (code < 0) return;
                Value dt;
                make_datatype(dt, static_cast<TypeCode>(code));
                append_cell(series_of(out), dt);
            });
            return;
        }
        default:
            return make_string(out, text);
    }
}

}  // namespace

void native_try(Value& result, Value* args, int) {
    const Value& block = args[0];
    try {
        // The scope must live inside the try: while it exists raise_error throws ScriptError
        // instead of ending the process, and its destructor restores g_current and the catch depth
        // on the way out.
        TrapScope scope;
        run_body(result, block);
    } catch (const ScriptError&) {
        error_value_from_state(result, block);
    } catch (const std::bad_alloc&) {
        // Marks the state as no-memory so the error value is built as a script error rather than
        // from whatever error was raised before.
        record_no_memory();
        error_value_from_state(result, block);
    }
}

void native_attempt(Value& result, Value* args, int) {
    try {
        TrapScope scope;
        run_body(result, args[0]);
    } catch (const ScriptError&) {
        make_none(result);
    } catch (const std::bad_alloc&) {
        make_none(result);
    }
}

void native_disarm(Value& result, Value* args, int) {
    const Value& error = args[0];
    if (error.type != TypeCode::Error) {
        result = error;
        return;
    }
    const ErrorRecord* e = error.p.ptr.error;
    // The object's context is made under g_global, so its words are added to a fresh context each
    // call.
    Context* ctx = new_context(g_global);
    Value v;
    make_integer(v, e->code);
    set_field(ctx, "code", v);
    word_field(ctx, "type", e->type, "user");
    word_field(ctx, "id", e->id, "error");
    static const char* const kArgNames[3] = {"arg1", "arg2", "arg3"};
    for (int i = 0; i < 3; ++i) {
        disarmed_arg(v, e->args[i], e->arg_kinds[i]);
        set_field(ctx, kArgNames[i], v);
    }
    // The near block is shown from its first cell, whatever index the failing block had.
    if (e->near)
        make_series_value(v, TypeCode::Block, e->near, 0);
    else
        make_none(v);
    set_field(ctx, "near", v);
    make_none(v);
    set_field(ctx, "where", v);
    make_object(result, ctx);
}

void native_catch(Value& result, Value* args, int) {
    Context* saved = g_current;
    ++g_catch_depth;
    // The depth is kept so every exit resets g_catch_depth to one below it, even when the body
    // left it changed; g_current is saved because a throw can leave from inside another function's
    // context.
    int depth = g_catch_depth;
    try {
        run_body(result, args[0]);
        g_catch_depth = depth - 1;
    } catch (ThrowSignal& thrown) {
        g_catch_depth = depth - 1;
        g_current = saved;
        result = thrown.value;
    } catch (...) {
        // Script errors and quit signals pass on to outer handlers after the depth is restored.
        g_catch_depth = depth - 1;
        throw;
    }
}

void native_throw(Value&, Value* args, int) {
    // An error value thrown where nothing catches it is raised as that error, so errors
    // that scripts make (cause-error, throw-on-error) reach the nearest try.
    if (g_catch_depth <= 0 && args[0].type == TypeCode::Error) raise_error_value(args[0]);
    // Only reached for a value that is not an error!, since the line above raises and does not
    // return.
    if (g_catch_depth <= 0) raise_error("no-catch");
    throw ThrowSignal{args[0]};
}

void native_break(Value& result, Value*, int) {
    // Only the flag is set here; control goes back to the evaluator normally.
    g_stop = Stop::Break;
    make_none(result);
}

void native_return(Value& result, Value* args, int) {
    g_return_slot = args[0];
    g_stop = Stop::Return;
    make_none(result);
}

void native_exit(Value& result, Value*, int) {
    make_none(g_return_slot);
    g_stop = Stop::Return;
    make_none(result);
}
