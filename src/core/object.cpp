// Objects: make_object with prototypes and `self`, and the natives construct and with.
// A derived object gets its own copies of the prototype's series and functions, so
// changing one object never changes the other.
#include "core/object.h"

#include <vector>

#include "core/alloc.h"
#include "core/call.h"
#include "core/context.h"
#include "core/core_natives.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/native_table.h"
#include "core/series.h"
#include "core/symbols.h"

namespace {

// Makes a context current for the walk of a spec and restores the previous one on every exit.
struct CurrentContext {
    explicit CurrentContext(Context* k) : saved(g_current) { g_current = k; }
    ~CurrentContext() { g_current = saved; }
    Context* saved;
};

// Words of a cloned function body that pointed at the old frame or the prototype point at
// the new frame and the new object instead.
struct Rebind {
    Context* old_frame;
    Context* new_frame;
    Context* old_object;
    Context* new_object;
};

// The series being copied on the current path, so a block that contains itself is copied
// once and its inner reference points at the copy.
struct CopyLink {
    Series* from;
    Series* to;
    const CopyLink* outer;
};

// Field values: strings, binaries, blocks and parens are copied, the rest is shared.
bool copied_in_field(TypeCode t) {
    return t == TypeCode::String || t == TypeCode::Binary || t == TypeCode::Block ||
           t == TypeCode::Paren;
}

// A function body copies every cell series (paths hold bound words too) and its strings
// and binaries.
bool copied_in_body(TypeCode t) {
    return is_block_type(t) || t == TypeCode::String || t == TypeCode::Binary;
}

Series* copy_series(Series* s, const Rebind* rebind, const CopyLink* outer) {
    for (const CopyLink* p = outer; p; p = p->outer)
        if (p->from == s) return p->to;
    check_stack();
    Series* copy = new_series(s->kind, s->length);
    copy->tail_newline = s->tail_newline;
    if (s->kind != SeriesKind::Cells) {
        append_bytes(copy, s->data.bytes, s->length);
        return copy;
    }
    CopyLink here{s, copy, outer};
    for (int64_t i = 0; i < s->length; ++i) {
        Value cell = s->data.cells[i];
        bool deep = rebind ? copied_in_body(cell.type) : copied_in_field(cell.type);
        if (deep) {
            cell.p.ser.series = copy_series(series_of(cell), rebind, &here);
        } else if (rebind && is_any_word(cell)) {
            Context* b = binding_of(cell);
            if (b && b == rebind->old_frame)
                cell.p.word.binding = rebind->new_frame;
            else if (b && b == rebind->old_object)
                cell.p.word.binding = rebind->new_object;
        }
        append_cell(copy, cell);
    }
    return copy;
}

// A copy of a function whose home is the new object: a frame of its own and a body whose
// words reach the new frame and the new object's fields.
void clone_function(Value& v, Context* old_object, Context* k) {
    FunctionRecord* old = v.p.ptr.function;
    FunctionRecord* f = new_function_record();
    *f = *old;
    f->home = k;
    f->intrinsic = nullptr;  // the copy's body is bound anew, to the new object
    if (old->frame) {
        Context* frame = new_context(k, old->frame->count > 16 ? old->frame->count : 16);
        for (int32_t i = 0; i < old->frame->count; ++i)
            add_word(frame, old->frame->names[i], old->frame->values[i]);
        f->frame = frame;
    }
    if (is_cells(old->body)) {
        Rebind rebind{old->frame, f->frame, old_object, k};
        f->body.p.ser.series = copy_series(series_of(old->body), &rebind, nullptr);
    }
    make_function_value(v, f);
}

void copy_field(Value& v, Context* old_object, Context* k) {
    if (copied_in_field(v.type))
        v.p.ser.series = copy_series(series_of(v), nullptr, nullptr);
    else if (v.type == TypeCode::Function)
        clone_function(v, old_object, k);
}

uint32_t self_symbol() {
    static const uint32_t symbol = intern("self");
    return symbol;
}

// Steps shared by make and with: the new context, the prototype's fields, `self`.
Context* start_object(Value& object, const Value* prototype) {
    // Room for the prototype's fields and a few more: objects are often made by the
    // thousand, so their contexts are sized to what they hold.
    int32_t room = prototype ? prototype->p.ptr.context->count + 4 : 8;
    Context* k = new_context(g_current, room);
    make_object(object, k);
    if (prototype) {
        Context* old = prototype->p.ptr.context;
        for (int32_t i = 0; i < old->count; ++i) {
            Value field = old->values[i];
            copy_field(field, old, k);
            add_word(k, old->names[i], field);
        }
        set_slot(k, self_symbol(), object);
    } else {
        add_word(k, self_symbol(), object);
    }
    return k;
}

// The set-words at the top level of the spec become fields (none until assigned), and
// the spec's words with those names, or with names the object already has, are bound to it.
void prepare_spec(const Value& head, Context* k) {
    const Series* s = series_of(head);
    std::vector<uint32_t> symbols;
    std::vector<uint32_t> folds;
    for (int64_t i = 0; i < s->length; ++i) {
        const Value& cell = s->data.cells[i];
        if (cell.type != TypeCode::SetWord) continue;
        symbols.push_back(symbol_of(cell));
        folds.push_back(fold_of(cell));
    }
    bind_spec(head, k, folds.data(), static_cast<int>(folds.size()));
    Value none;
    make_none(none);
    for (size_t i = 0; i < symbols.size(); ++i)
        if (find_position(k, folds[i]) < 0) add_word(k, symbols[i], none);
}

// Assigning through a set-word names an unnamed function, and connects a native made from
// a spec to its table row, as the evaluator's own set-words do.
void name_on_assignment(const Value& v, uint32_t symbol) {
    if (v.type == TypeCode::Function) {
        FunctionRecord* f = v.p.ptr.function;
        if (f->name == 0) f->name = symbol;
    } else if (v.type == TypeCode::Native) {
        FunctionRecord* f = v.p.ptr.function;
        if (f->native_row < 0) {
            f->native_row = find_native_row(symbol_name(symbol));
            f->name = symbol;
        }
    }
}

void store_field(Context* k, uint32_t symbol, const Value& v) {
    name_on_assignment(v, symbol);
    set_slot(k, symbol, v);
}

Value head_of(const Value& block) {
    Value head = block;
    head.slot = 0;
    return head;
}

}  // namespace

void make_object_value(Value& out, const Value& spec, const Value* prototype) {
    Value object;
    Context* k = start_object(object, prototype);
    if (spec.type == TypeCode::Block) {
        Value head = head_of(spec);
        prepare_spec(head, k);
        CurrentContext current(k);
        // The whole spec is walked from its first cell, whatever its index.
        int64_t pos = 0;
        while (pos < series_of(head)->length) {
            Value cell = series_of(head)->data.cells[pos];
            Value v{};
            if (cell.type == TypeCode::SetWord) {
                ++pos;
                eval_expression(v, head, &pos);
                store_field(k, symbol_of(cell), v);
            } else {
                eval_expression(v, head, &pos);
            }
            if (g_stop != Stop::None) break;  // return or break inside the spec
        }
    }
    out = object;
}

void native_construct(Value& result, Value* args, int) {
    make_object_value(result, args[0], nullptr);
}

// with prototype spec: a derived object whose spec names fields with set-words (the value
// of the expression after it) or plain words (the next cell as it is, a paren evaluated).
void native_with(Value& result, Value* args, int) {
    const Value& prototype = args[0];
    const Value& spec = args[1];
    if (prototype.type != TypeCode::Object || spec.type != TypeCode::Block) {
        result = prototype;
        return;
    }
    Value object;
    Context* k = start_object(object, &prototype);
    Value head = head_of(spec);
    prepare_spec(head, k);
    CurrentContext current(k);
    int64_t pos = index_of(spec);
    while (pos < series_of(head)->length) {
        Value cell = series_of(head)->data.cells[pos++];
        Value v{};
        if (cell.type == TypeCode::SetWord) {
            eval_expression(v, head, &pos);
        } else if (cell.type == TypeCode::Word) {
            if (pos < series_of(head)->length) {
                Value next = series_of(head)->data.cells[pos++];
                if (next.type == TypeCode::Paren)
                    eval_value(v, next);
                else
                    v = next;
            } else {
                make_none(v);
            }
        } else {
            continue;
        }
        store_field(k, symbol_of(cell), v);
        if (g_stop != Stop::None) break;
    }
    result = object;
}
