// The evaluator's hot path, inline: one term, one expression with its infix chain, the
// integer cases of the operators, and a block's expressions. eval.cpp builds the public
// entry points from these; argument collection (call.cpp), the conditionals and the loops
// use them directly to save an activation per argument, branch or iteration. Everything
// else calls eval_expression, eval_block or do_block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/call.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/series.h"

namespace eval_detail {

// Datatypes whose values do something when evaluated as a term; all others evaluate to
// themselves.
constexpr uint64_t kActiveTermTypes = (uint64_t{1} << static_cast<int>(TypeCode::Word)) |
                                      (uint64_t{1} << static_cast<int>(TypeCode::SetWord)) |
                                      (uint64_t{1} << static_cast<int>(TypeCode::GetWord)) |
                                      (uint64_t{1} << static_cast<int>(TypeCode::LitWord)) |
                                      (uint64_t{1} << static_cast<int>(TypeCode::Paren)) |
                                      (uint64_t{1} << static_cast<int>(TypeCode::Path)) |
                                      (uint64_t{1} << static_cast<int>(TypeCode::SetPath)) |
                                      (uint64_t{1} << static_cast<int>(TypeCode::GetPath));

inline bool is_active_term(TypeCode t) {
    return (kActiveTermTypes >> static_cast<int>(t)) & 1;
}

// is_callable as one bit test.
static_assert(kTypeCount <= 64, "type masks hold one bit per datatype");
constexpr uint64_t kCallableTypes = (uint64_t{1} << static_cast<int>(TypeCode::Function)) |
                                    (uint64_t{1} << static_cast<int>(TypeCode::Native)) |
                                    (uint64_t{1} << static_cast<int>(TypeCode::Routine));

inline bool is_callable_type(TypeCode t) {
    return (kCallableTypes >> static_cast<int>(t)) & 1;
}

// The rarer cases, out of line in eval.cpp.
void eval_set_word(Value& result, const Value set_word, const Value& block, int64_t* pos);
void eval_other_term(Value& result, const Value& cell, const Value& block, int64_t* pos);
[[noreturn]] void word_not_defined(const Value& word, const Value& block, int64_t pos,
                                   bool diagnose);
void call_infix_wide(Value& result, FunctionRecord* op, const Value& block, int64_t* pos);
// A paren term: its expressions in the current context (see run_block_at).
void eval_paren(Value& result, const Value paren);

// Integer-with-integer cases of the operators, with 64-bit wrap-around like the natives.
// Each operator's record remembers the operation it computes (FunctionRecord::int_op;
// kOpNone: left to the native), looked up by table row on first use.
enum IntOp : uint8_t {
    kOpUnknown,
    kOpNone,
    kOpAdd,
    kOpSub,
    kOpMul,
    kOpLt,
    kOpGt,
    kOpLe,
    kOpGe,
    kOpEq,
    kOpNe,
    kOpRem,
    kOpAnd,  // and, or, xor: of two logic! values only (see logic_infix)
    kOpOr,
    kOpXor
};
constexpr int kIntOpRows = 512;
// The operation of `op`, remembered in the record once it has a table row (a native's row
// is given once and never changes).
uint8_t find_int_op(FunctionRecord* op);

// make_integer and make_logic as three whole-word stores: the type byte with zero flags,
// extra and slot, the number, and the zero rest of the payload.
[[gnu::always_inline]] inline void set_scalar(Value& v, TypeCode type, int64_t n) {
    static_assert(offsetof(Value, p) == 8 && sizeof(Value) == 24);
    uint64_t header = static_cast<uint8_t>(type);
    std::memcpy(static_cast<void*>(&v), &header, sizeof header);
    v.p.xy[0] = n;
    v.p.xy[1] = 0;
}

// Returns false for operations left to the native (division and the rest).
[[gnu::always_inline]] inline bool integer_infix(Value& result, FunctionRecord* op,
                                                 const Value& right) {
    if (!kFastPaths) return false;
    uint8_t code = op->int_op;
    if (code == kOpUnknown) code = find_int_op(op);
    uint64_t a = static_cast<uint64_t>(result.p.i), b = static_cast<uint64_t>(right.p.i);
    int64_t x = result.p.i, y = right.p.i;
    constexpr TypeCode kInt = TypeCode::Integer, kLogic = TypeCode::Logic;
    switch (code) {
        case kOpAdd:
            return set_scalar(result, kInt, static_cast<int64_t>(a + b)), true;
        case kOpSub:
            return set_scalar(result, kInt, static_cast<int64_t>(a - b)), true;
        case kOpMul:
            return set_scalar(result, kInt, static_cast<int64_t>(a * b)), true;
        case kOpLt:
            return set_scalar(result, kLogic, x < y), true;
        case kOpGt:
            return set_scalar(result, kLogic, x > y), true;
        case kOpLe:
            return set_scalar(result, kLogic, x <= y), true;
        case kOpGe:
            return set_scalar(result, kLogic, x >= y), true;
        case kOpEq:
            return set_scalar(result, kLogic, x == y), true;
        case kOpNe:
            return set_scalar(result, kLogic, x != y), true;
        case kOpRem:
            // A zero divisor raises and -1 needs care against overflow: both to the native.
            if (y == 0 || y == -1) return false;
            return set_scalar(result, kInt, x % y), true;
        default:
            return false;
    }
}

// and, or and xor of two logic! values, as the natives compute them.
[[gnu::always_inline]] inline bool logic_infix(Value& result, FunctionRecord* op,
                                               const Value& right) {
    if (!kFastPaths) return false;
    uint8_t code = op->int_op;
    if (code == kOpUnknown) code = find_int_op(op);
    bool x = result.p.i != 0, y = right.p.i != 0;
    switch (code) {
        case kOpAnd:
            return set_scalar(result, TypeCode::Logic, x && y), true;
        case kOpOr:
            return set_scalar(result, TypeCode::Logic, x || y), true;
        case kOpXor:
            return set_scalar(result, TypeCode::Logic, x != y), true;
        default:
            return false;
    }
}

// if, either and unless called from a block with their plain specs (see call.cpp): what
// their handlers do, with the arguments taken straight from the block. In
// control_natives.cpp, next to the handlers.
enum class Conditional : uint8_t { If, Either, Unless };
void call_conditional(Value& result, FunctionRecord* f, Conditional kind, const Value& block,
                      int64_t* pos);

// The collections of call.cpp: every case, and positional arguments only (at most four
// evaluated arguments, no refinement named in a path; refinement values may follow).
void collect_and_call_general(Value& result, FunctionRecord* f, const Value& block, int64_t* pos);
void call_positional(Value& result, FunctionRecord* f, const Value& block, int64_t* pos);
// call_positional for a user function (not a native or routine) with no refinements.
void call_user(Value& result, FunctionRecord* f, const Value& block, int64_t* pos);
// Works out and remembers the record's call path.
CallPath find_call_path(FunctionRecord* f);

// collect_and_call, inline: the record remembers which collection its calls take, and a
// path's pending refinements always take the general one.
[[gnu::always_inline]] inline void call_from_block(Value& result, FunctionRecord* f,
                                                   const Value& block, int64_t* pos) {
    check_stack();
    CallPath path = f->call_path;
    if (path == CallPath::Unknown) path = find_call_path(f);
    if (g_pending_count != 0 || !kFastPaths) path = CallPath::General;
    switch (path) {
        case CallPath::Positional:
            call_positional(result, f, block, pos);
            return;
        case CallPath::User:
            call_user(result, f, block, pos);
            return;
        case CallPath::If:
            call_conditional(result, f, Conditional::If, block, pos);
            return;
        case CallPath::Either:
            call_conditional(result, f, Conditional::Either, block, pos);
            return;
        case CallPath::Unless:
            call_conditional(result, f, Conditional::Unless, block, pos);
            return;
        default:
            collect_and_call_general(result, f, block, pos);
            return;
    }
}

// One term at `*pos`, which the caller has checked is before the end of `s`, the series
// of `block`.
[[gnu::always_inline]] inline void eval_term_at(Value& result, const Value& block, Series* s,
                                                int64_t* pos) {
    g_last_eval.series = s;
    g_last_eval.position = *pos;
    // Cells are read before anything is evaluated: evaluation may move the series.
    const Value& cell = s->data.cells[(*pos)++];
    TypeCode type = cell.type;
    if (type == TypeCode::Word) {
        Value* slot = resolve(cell);
        if (!slot) word_not_defined(Value(cell), block, *pos, true);
        if (is_callable_type(slot->type)) {
            call_from_block(result, slot->p.ptr.function, block, pos);
            return;
        }
        result = *slot;
        return;
    }
    if (!is_active_term(type)) {
        result = cell;
        return;
    }
    if (type == TypeCode::Paren) {
        eval_paren(result, cell);
        return;
    }
    if (type == TypeCode::SetWord) {
        eval_set_word(result, cell, block, pos);
        return;
    }
    eval_other_term(result, cell, block, pos);
}

// infix_chain, inline.
[[gnu::always_inline]] inline void infix_chain_at(Value& result, const Value& block, Series* s,
                                                  int64_t* pos) {
    for (;;) {
        s = series_of(block);
        if (*pos >= s->length) return;
        const Value& next = s->data.cells[*pos];
        if (next.type != TypeCode::Word) return;
        Value* slot = resolve_current(fold_of(next));
        if (!slot || slot->type != TypeCode::Native || !slot->p.ptr.function->infix) return;
        FunctionRecord* op = slot->p.ptr.function;
        ++*pos;
        if (op->cell_count > 2) {
            call_infix_wide(result, op, block, pos);
            continue;
        }
        s = series_of(block);
        if (result.type == TypeCode::Integer && *pos < s->length) {
            // An integer literal right operand: the term is the cell itself.
            const Value& right = s->data.cells[*pos];
            if (right.type == TypeCode::Integer) {
                g_last_eval.series = s;
                g_last_eval.position = *pos;
                ++*pos;
                if (integer_infix(result, op, right)) continue;
                Value args[2] = {result, right};
                invoke_function(result, op, args, 2);
                continue;
            }
        }
        Value args[2];
        args[0] = result;
        if (*pos < s->length)
            eval_term_at(args[1], block, s, pos);
        else
            make_unset(args[1]);
        // Integer arithmetic and comparison, the commonest operations, without the call:
        // the same results the natives give.
        if (args[0].type == TypeCode::Integer && args[1].type == TypeCode::Integer &&
            integer_infix(result, op, args[1]))
            continue;
        if (args[0].type == TypeCode::Logic && args[1].type == TypeCode::Logic &&
            logic_infix(result, op, args[1]))
            continue;
        invoke_function(result, op, args, 2);
    }
}

// The operators that follow a term, folded into `result` left to right, with no
// precedence.
void infix_chain(Value& result, const Value& block, Series* s, int64_t* pos);

// One expression at `*pos`, which the caller has checked is before the end of `s`.
[[gnu::always_inline]] inline void expression_at(Value& result, const Value& block, Series* s,
                                                 int64_t* pos) {
    eval_term_at(result, block, s, pos);
    infix_chain_at(result, block, s, pos);
}

// The assignment that ends a set-word term, once its value is known: what eval_set_word
// does after evaluating the expression (in eval.cpp).
void assign_set_word_value(const Value& set_word, Value& result);
// T2_SETTRACE is set: assignments of some words are traced (assign_set_word_value).
extern const bool g_settrace;

// An expression that starts a statement of a block. The commonest statement, `word: value`
// for a word that is already there, runs here rather than through eval_set_word's call;
// the assignment is the same, and a function value or a word that is not there yet takes
// assign_set_word_value as before.
[[gnu::always_inline]] inline void statement_at(Value& result, const Value& block, Series* s,
                                                int64_t* pos) {
    if (!kFastPaths || s->data.cells[*pos].type != TypeCode::SetWord) {
        expression_at(result, block, s, pos);
        return;
    }
    g_last_eval.series = s;
    g_last_eval.position = *pos;
    // A copy: evaluating the value may move the series that holds the cell.
    const Value set_word = s->data.cells[(*pos)++];
    if (*pos < s->length)
        expression_at(result, block, s, pos);
    else
        make_unset(result);
    // Where the assignment goes: the word's own context when it is bound, else wherever
    // the word resolves from the current context (assign_set_word_value adds it when it is
    // not there).
    Context* bound = binding_of(set_word);
    uint32_t fold = fold_of(set_word);
    Value* slot = bound ? own_slot(bound, fold) : resolve_current(fold);
    if (slot && !g_settrace && !is_callable_type(result.type))
        *slot = result;
    else
        assign_set_word_value(set_word, result);
    // The assignment may have made the next word an operator.
    s = series_of(block);
    if (*pos < s->length && s->data.cells[*pos].type == TypeCode::Word)
        infix_chain(result, block, s, pos);
}

// The expressions of `block` from its index to its end, in the current context, while no
// stop signal is set; the result of the last one (unset when none ran). eval_block is this
// with the context switch and the stack check around it.
[[gnu::always_inline]] inline void block_at(Value& result, const Value& block) {
    int64_t pos = index_of(block);
    Series* s = series_of(block);
    if (pos >= s->length || g_stop != Stop::None) {
        make_unset(result);
        return;
    }
    do {
        statement_at(result, block, s, &pos);
        s = series_of(block);
    } while (pos < s->length && g_stop == Stop::None);
}

// eval_block, inline: natives that run a block argument on every call (if, either, the
// loops) use it to save an activation.
[[gnu::always_inline]] inline void eval_block_at(Value& result, const Value& block, Context* ctx) {
    check_stack();
    struct Restore {
        Context* saved;
        ~Restore() { g_current = saved; }
    } restore{g_current};
    g_current = ctx;
    block_at(result, block);
}

// eval_block_at for a block that runs in the context already current (a paren, a branch
// of a conditional): nothing to switch, and nothing to put back either, since everything
// that changes the current context restores it on the way out, by return or by error.
[[gnu::always_inline]] inline void run_block_at(Value& result, const Value& block) {
    check_stack();
    block_at(result, block);
}

}  // namespace eval_detail
