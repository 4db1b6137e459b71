// The evaluator: blocks, expressions, terms, set-words and the infix loop.
// Paths live in path_eval.cpp.
#include "core/eval.h"

#include <alloca.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/call.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/eval_inline.h"
#include "core/image_state.h"
#include "core/kernel_seams.h"
#include "core/native_table.h"
#include "core/path_eval.h"
#include "core/series.h"
#include "core/symbols.h"

// Set before each term is read, by eval_term_at, statement_at and the integer-literal case of the
// infix chain, so it names the term in progress when a trace or diagnostic looks at it.
EvalPosition g_last_eval;
IMAGE_STATIC(g_last_eval);
// Read once at start-up: the environment of the process does not change under it.
const bool eval_detail::g_settrace = std::getenv("T2_SETTRACE") != nullptr;

namespace {

// Callers read this again on each step rather than caching it, because evaluating an expression
// may grow or move the series.
inline int64_t length_of(const Value& block) {
    return series_of(block)->length;
}

// Printed before not-defined is raised for a word term.
void print_not_defined(const Value& word, const Value& block, int64_t pos) {
    // The `pos` given by eval_term_at is already past the word, so the word is at pos-1. The
    // listing runs from six cells before `pos` to five after, clipped to the block; for pos=3 it
    // prints cells 0 to 8. stdout is flushed first so the line follows any pending output.
    Series* s = series_of(block);
    int root = find_position(g_global, fold_of(word)) >= 0 ? 1 : 0;
    std::fflush(stdout);
    std::fprintf(stderr, "** not-defined '%s' idx=%lld len=%lld root?=%d near:", word_name(word),
                 static_cast<long long>(pos), static_cast<long long>(s->length), root);
    for (int64_t i = pos - 6 > 0 ? pos - 6 : 0; i <= pos + 5 && i < s->length; ++i)
        std::fprintf(stderr, " %s", mold_to_text(s->data.cells[i], MoldMode::Mold).c_str());
    std::fputc('\n', stderr);
}

// Only three names are traced; every other set-word returns at once.
void trace_set(const Value& set_word) {
    const char* name = word_name(set_word);
    if (std::strcmp(name, "facet-words") != 0 && std::strcmp(name, "vid-words") != 0 &&
        std::strcmp(name, "track") != 0)
        return;
    std::fprintf(stderr, "SET %s wc=%p Current=%p Root=%p\n", name,
                 static_cast<void*>(binding_of(set_word)), static_cast<void*>(g_current),
                 static_cast<void*>(g_global));
}

// A native made from a spec takes its handler from the table row named like the word it
// is first assigned to; a function takes the word's name.
void name_callable(const Value& set_word, Value& value) {
    // A native whose spec had no row gets the row named by the word, and its call caches are
    // dropped because they depend on that row. A function is named only while it has no name, so
    // the first word it is assigned to keeps it.
    FunctionRecord* f = value.p.ptr.function;
    if (value.type == TypeCode::Native && f->native_row < 0) {
        f->native_row = find_native_row(word_name(set_word));
        f->name = symbol_of(set_word);
        forget_function_caches(f);
    } else if (value.type == TypeCode::Function && f->name == 0) {
        f->name = symbol_of(set_word);
    }
}

}  // namespace

namespace {

// A bound word writes into its own context, adding the word there if that context lacks it. An
// unbound word writes where it resolves from the current context, and is added to g_global when it
// resolves nowhere.
[[gnu::always_inline]] inline void assign_inline(const Value& set_word, const Value& value) {
    Context* bound = binding_of(set_word);
    if (bound) {
        Value* slot = own_slot(bound, fold_of(set_word));
        if (slot)
            *slot = value;
        else
            add_word(bound, symbol_of(set_word), value);
        return;
    }
    Value* slot = resolve_current(fold_of(set_word));
    if (slot)
        *slot = value;
    else
        add_word(g_global, symbol_of(set_word), value);
}

}  // namespace

// Plain assignment: unlike assign_set_word_value, it neither names a callable nor traces.
void assign_set_word(const Value& set_word, const Value& value) {
    assign_inline(set_word, value);
}

namespace eval_detail {

// The rarer terms, kept out of eval_term so its common path stays small.
[[gnu::noinline]] void eval_set_word(Value& result, const Value set_word, const Value& block,
                                     int64_t* pos) {
    // A set-word at the end of its block assigns unset; either way `result` is the assigned value.
    Series* s = series_of(block);
    if (*pos < s->length)
        expression_at(result, block, s, pos);
    else
        make_unset(result);
    assign_set_word_value(set_word, result);
}

// Naming comes before the store, and writes through the record that the value points to.
void assign_set_word_value(const Value& set_word, Value& result) {
    if (g_settrace) trace_set(set_word);
    if (result.type == TypeCode::Native || result.type == TypeCode::Function)
        name_callable(set_word, result);
    assign_inline(set_word, result);
}

// The out-of-line copy, which statement_at uses after an assignment to keep its own body small.
void infix_chain(Value& result, const Value& block, Series* s, int64_t* pos) {
    infix_chain_at(result, block, s, pos);
}

// `diagnose` is true for a plain word term, so the listing is printed; it is false for a get-word,
// which raises without printing.
[[gnu::noinline, noreturn]] void word_not_defined(const Value& word, const Value& block,
                                                  int64_t pos, bool diagnose) {
    if (diagnose) print_not_defined(word, block, pos);
    raise_error("not-defined", word_name(word));
}

// The terms other than words and plain values, out of line so the hot path stays small.
[[gnu::noinline]] void eval_other_term(Value& result, const Value& cell_ref, const Value& block,
                                       int64_t* pos) {
    // A copy: evaluating the term may move the series that holds the cell.
    const Value cell = cell_ref;
    // A lit-word keeps its binding and only changes type to word. Any type not listed evaluates to
    // itself.
    switch (cell.type) {
        case TypeCode::GetWord: {
            Value* slot = resolve(cell);
            if (!slot) word_not_defined(cell, block, *pos, false);
            result = *slot;
            return;
        }
        case TypeCode::LitWord:
            result = cell;
            result.type = TypeCode::Word;
            return;
        case TypeCode::Path:
            eval_path(result, cell, block, pos);
            return;
        case TypeCode::SetPath:
            eval_set_path(result, cell, block, pos);
            return;
        case TypeCode::GetPath:
            eval_get_path(result, cell);
            return;
        default:
            result = cell;
            return;
    }
}

namespace {

// Maps native table rows to operations, built once. Names with no row, or a row of 512 or more,
// are left as kOpNone.
struct IntOpTable {
    uint8_t op[kIntOpRows];
    IntOpTable() {
        for (uint8_t& code : op) code = kOpNone;
        set("add", kOpAdd);
        set("subtract", kOpSub);
        set("multiply", kOpMul);
        set("lesser?", kOpLt);
        set("greater?", kOpGt);
        set("lesser-or-equal?", kOpLe);
        set("greater-or-equal?", kOpGe);
        set("equal?", kOpEq);
        set("not-equal?", kOpNe);
        set("remainder", kOpRem);
        set("and~", kOpAnd);
        set("or~", kOpOr);
        set("xor~", kOpXor);
    }
    void set(const char* name, IntOp code) {
        int row = find_native_row(name);
        if (row >= 0 && row < kIntOpRows) op[row] = code;
    }
};
const IntOpTable g_int_ops;

}  // namespace

// Once the record has a row, the answer is stored in the record. For example, if "add" is row 7,
// op[7] gives kOpAdd, and later calls skip this function.
[[gnu::noinline]] uint8_t find_int_op(FunctionRecord* op) {
    int row = op->native_row;
    if (row < 0) return kOpNone;  // not named yet: ask again next time
    uint8_t code = row < kIntOpRows ? g_int_ops.op[row] : uint8_t{kOpNone};
    op->int_op = code;
    return code;
}

// An operator whose record declares refinements: those cells stay none.
[[gnu::noinline]] void call_infix_wide(Value& result, FunctionRecord* op, const Value& block,
                                       int64_t* pos) {
    // The frame is sized for every cell of the record and zeroed, but only two arguments are
    // passed. The right operand is one term, so `1 + 2 * 3` still folds left to right, and there
    // is no integer shortcut here.
    Value* args = static_cast<Value*>(alloca(op->cell_count * sizeof(Value)));
    std::memset(static_cast<void*>(args), 0, op->cell_count * sizeof(Value));
    args[0] = result;
    eval_term(args[1], block, pos);
    invoke_function(result, op, args, 2);
}

// Takes the paren by value: evaluating it may move the series that holds its cell.
[[gnu::noinline]] void eval_paren(Value& result, const Value paren) {
    // Runs in the context already current; no switch is made.
    run_block_at(result, paren);
}

}  // namespace eval_detail

using eval_detail::eval_term_at;
using eval_detail::expression_at;

// At the block end `*pos` stays where it is.
void eval_term(Value& result, const Value& block, int64_t* pos) {
    Series* s = series_of(block);
    if (*pos >= s->length) {
        make_unset(result);
        return;
    }
    eval_term_at(result, block, s, pos);
}

void eval_expression(Value& result, const Value& block, int64_t* pos) {
    Series* s = series_of(block);
    if (*pos >= s->length) {
        make_unset(result);
        return;
    }
    expression_at(result, block, s, pos);
}

void eval_block(Value& result, const Value& block, Context* ctx) {
    eval_detail::eval_block_at(result, block, ctx);
}

void do_block(Value& result, const Value& block) {
    eval_block(result, block, g_current);
}

// Wrapped in a one-cell block, `v` is a whole expression and no infix operator can follow it.
void eval_value(Value& result, const Value& v) {
    Value block;
    make_block(block, 1);
    append_cell(series_of(block), v);
    int64_t pos = 0;
    eval_expression(result, block, &pos);
}

// The result block is sized from the source's index to its end, plus one. Each expression's value
// is appended in order; for example, [1 + 2 3] gives [3 3].
void reduce_value(Value& out, const Value& block) {
    if (block.type != TypeCode::Block && block.type != TypeCode::Paren) {
        out = block;
        return;
    }
    check_stack();
    Value result;
    make_block(result, length_from_index(block) + 1);
    int64_t pos = index_of(block);
    while (pos < length_of(block)) {
        Value v;
        eval_expression(v, block, &pos);
        append_cell(series_of(result), v);
    }
    out = result;
}
