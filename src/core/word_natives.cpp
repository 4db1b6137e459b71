// Words and contexts: get, set, unset, value?, in, bind, use, and the reflectors
// words-of, values-of, body-of and spec-of.
//
// `set` differs from a set-word for bound words: it walks from the word's binding up the
// parent chain before adding the word to its bound context, where a set-word looks in the
// bound context alone. Unbound words walk from the current context and land in the global
// context when no context has them.

#include "core/alloc.h"
#include "core/call.h"
#include "core/context.h"
#include "core/core_natives.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/intrinsic.h"
#include "core/series.h"
#include "core/symbols.h"

namespace {

void assign_as_set(const Value& word, const Value& v) {
    if (Value* slot = resolve(word)) {
        *slot = v;
        return;
    }
    Context* bound = binding_of(word);
    add_word(bound ? bound : g_global, symbol_of(word), v);
}

// Reflection leaves out the field that holds the object itself. The test is exact:
// a field spelled "Self" is listed. Interning is exact too, so only "self" has this id.
bool is_self_field(uint32_t symbol) {
    static const uint32_t self = intern("self");
    return symbol == self;
}

FunctionRecord* record_of(const Value& v) {
    return is_callable(v) ? v.p.ptr.function : nullptr;
}

void bind_object_fields(Context* object, Context* target, GcVector<Context*>& seen) {
    for (Context* c : seen)
        if (c == object) return;  // `self` and other cycles
    seen.push_back(object);
    check_stack();
    for (int32_t i = 0; i < object->count; ++i) {
        const Value& field = object->values[i];
        if (field.type == TypeCode::Block || field.type == TypeCode::Paren)
            bind_all(field, target);
        else if (field.type == TypeCode::Function && field.p.ptr.function) {
            body_exposed(field.p.ptr.function);
            bind_all(field.p.ptr.function->body, target);
        } else if (field.type == TypeCode::Object && field.p.ptr.context)
            bind_object_fields(field.p.ptr.context, target, seen);
    }
}

// Puts the previous current context back when `use` ends, normally or by an error.
struct CurrentContextScope {
    Context* saved = g_current;
    ~CurrentContextScope() { g_current = saved; }
};

}  // namespace

void native_get(Value& result, Value* args, int) {
    if (!is_any_word(args[0])) return;
    if (Value* slot = resolve(args[0])) result = *slot;
}

void native_set(Value& result, Value* args, int) {
    const Value& target = args[0];
    const Value& value = args[1];
    result = value;
    if (is_any_word(target)) {
        assign_as_set(target, value);
        return;
    }
    if (target.type != TypeCode::Block) return;

    // Cells are read by position on every step: an assignment may change either block.
    int64_t nwords = length_from_index(target);
    if (value.type != TypeCode::Block) {
        // One value for every word.
        for (int64_t i = 0; i < nwords; ++i) {
            if (index_of(target) + i >= series_of(target)->length) break;
            Value word = cells_at_index(target)[i];
            if (is_any_word(word)) assign_as_set(word, value);
        }
        return;
    }
    bool pad = refinement_given(args, "pad");
    for (int64_t i = 0; i < nwords; ++i) {
        if (index_of(target) + i >= series_of(target)->length) break;
        Value word = cells_at_index(target)[i];
        Value v;
        if (i < length_from_index(value))
            v = cells_at_index(value)[i];
        else if (pad)
            make_none(v);
        else
            break;
        if (is_any_word(word)) assign_as_set(word, v);
    }
}

void native_unset(Value& result, Value* args, int) {
    make_unset(result);
    if (!is_any_word(args[0])) return;
    if (Value* slot = resolve(args[0])) make_unset(*slot);
}

void native_value_q(Value& result, Value* args, int) {
    const Value* slot = is_any_word(args[0]) ? resolve(args[0]) : nullptr;
    make_logic(result, slot && !is_unset(*slot));
}

void native_in(Value& result, Value* args, int) {
    const Value& object = args[0];
    const Value& word = args[1];
    if (object.type != TypeCode::Object || word.type != TypeCode::Word) return;
    result = word;
    result.p.word.binding = object.p.ptr.context;
}

void native_bind(Value& result, Value* args, int) {
    const Value& words = args[0];
    const Value& context = args[1];
    result = words;
    Context* target = nullptr;
    if (is_any_word(context))
        target = binding_of(context);
    else if (context.type == TypeCode::Object)
        target = context.p.ptr.context;
    if (!target) return;
    if (words.type == TypeCode::Block || words.type == TypeCode::Paren) {
        bind_all(words, target);
    } else if (words.type == TypeCode::Object) {
        GcVector<Context*> seen;
        bind_object_fields(words.p.ptr.context, target, seen);
    }
}

// The body is not bound: its unbound words reach the new words through the current
// context, which is the new one while the body runs.
void native_use(Value& result, Value* args, int) {
    const Value& vars = args[0];
    const Value& body = args[1];
    Context* ctx = new_context(g_current);
    Value unset;
    make_unset(unset);
    if (vars.type == TypeCode::Block) {
        for (int64_t i = 0; i < length_from_index(vars); ++i) {
            const Value& cell = cells_at_index(vars)[i];
            if (cell.type == TypeCode::Word) add_word(ctx, symbol_of(cell), unset);
        }
    } else if (vars.type == TypeCode::Word) {
        add_word(ctx, symbol_of(vars), unset);
    }
    CurrentContextScope scope;
    g_current = ctx;
    if (body.type == TypeCode::Block || body.type == TypeCode::Paren)
        do_block(result, body);
    else
        eval_value(result, body);
}

// Calls fn(name, value) for each field of an object except `self`; other values have none.
template <typename Fn>
void for_each_field(const Value& v, Fn&& fn) {
    if (v.type != TypeCode::Object) return;
    Context* ctx = v.p.ptr.context;
    for (int32_t i = 0; i < ctx->count; ++i)
        if (!is_self_field(ctx->names[i])) fn(ctx->names[i], ctx->values[i]);
}

void native_words_of(Value& result, Value* args, int) {
    const Value& v = args[0];
    if (FunctionRecord* f = record_of(v)) {
        if (is_cells(f->spec)) {
            result = f->spec;
            return;
        }
    }
    make_block(result);
    for_each_field(v, [&result](uint32_t name, const Value&) {
        Value word;
        make_word_sym(word, TypeCode::Word, name);
        append_cell(series_of(result), word);
    });
}

void native_values_of(Value& result, Value* args, int) {
    const Value& v = args[0];
    make_block(result);
    for_each_field(
        v, [&result](uint32_t, const Value& value) { append_cell(series_of(result), value); });
}

void native_body_of(Value& result, Value* args, int) {
    const Value& v = args[0];
    if (FunctionRecord* f = record_of(v)) {
        if (is_cells(f->body)) {
            body_exposed(f);
            result = f->body;  // the very body: changing it changes the function
            return;
        }
    }
    make_block(result);
    for_each_field(v, [&result](uint32_t name, const Value& value) {
        Value word;
        make_word_sym(word, TypeCode::SetWord, name);
        append_cell(series_of(result), word);
        append_cell(series_of(result), value);
    });
}

void native_spec_of(Value& result, Value* args, int) {
    if (FunctionRecord* f = record_of(args[0])) {
        if (is_cells(f->spec)) {
            result = f->spec;
            return;
        }
    }
    make_block(result);
}
