// Conditionals and evaluation natives: if, either, unless, all, any, case, switch, reduce,
// do. Branches are blocks run with do_block; a branch of another datatype is evaluated as
// a single value. The loops are in loop_natives.cpp.
#include <string_view>

#include "core/call.h"
#include "core/context.h"
#include "core/core_natives.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/eval_inline.h"
#include "core/series.h"
#include "core/symbols.h"
#include "scalar/compare.h"
#include "text/scanner.h"
#include "text/script_file.h"

namespace {

bool is_block_or_paren(const Value& v) {
    return v.type == TypeCode::Block || v.type == TypeCode::Paren;
}

// The branch of if, either and unless.
[[gnu::always_inline]] inline void run_branch_inline(Value& result, const Value& branch) {
    if (is_block_or_paren(branch))
        eval_detail::run_block_at(result, branch);
    else
        eval_value(result, branch);
}

void run_branch(Value& result, const Value& branch) {
    run_branch_inline(result, branch);
}

// The value of a case or switch branch. Blocks and parens are run; any other value is
// taken as a path head is: a word is looked up without calling what it holds, a get-word
// likewise, a lit-word becomes a word, and anything else stands for itself.
void branch_value(Value& result, const Value& branch) {
    if (is_block_or_paren(branch)) {
        do_block(result, branch);
        return;
    }
    switch (branch.type) {
        case TypeCode::Word:
        case TypeCode::GetWord: {
            Value* slot = resolve(branch);
            if (!slot) raise_error("not-defined", word_name(branch));
            result = *slot;
            return;
        }
        case TypeCode::LitWord:
            result = branch;
            result.type = TypeCode::Word;
            return;
        default:
            result = branch;
    }
}

// The same block seen from its first cell: case and switch ignore the index they are given.
Value from_head(const Value& block) {
    Value head = block;
    head.slot = 0;
    return head;
}

bool stopped() {
    return g_stop != Stop::None;
}

// A datatype and a word name the same type when the word is spelled as the datatype's
// name, with or without its trailing "!", ignoring letter case.
bool word_names_datatype(const Value& word, const Value& datatype) {
    std::string_view name = word_name(word);
    std::string_view type = type_name(datatype_code(datatype));
    if (equal_fold(name, type)) return true;
    return !type.empty() && type.back() == '!' && equal_fold(name, type.substr(0, type.size() - 1));
}

bool is_plain_word_kind(TypeCode t) {
    return t >= TypeCode::Word && t <= TypeCode::LitWord;
}

bool switch_matches(const Value& candidate, const Value& value) {
    if (values_equal(candidate, value, false)) return true;
    if (candidate.type == TypeCode::Datatype && is_plain_word_kind(value.type))
        return word_names_datatype(value, candidate);
    if (is_plain_word_kind(candidate.type) && value.type == TypeCode::Datatype)
        return word_names_datatype(candidate, value);
    return false;
}

}  // namespace

namespace eval_detail {

namespace {

// One argument expression at `*pos`, as argument collection evaluates it; a value that
// evaluates to itself with no word after it (so no operator can follow) is taken as it
// stands.
[[gnu::always_inline]] inline void take_argument(Value& out, const Value& block, int64_t* pos) {
    Series* s = series_of(block);
    int64_t at = *pos;
    if (at >= s->length) {
        make_unset(out);
        return;
    }
    const Value* cells = s->data.cells;
    if (!is_active_term(cells[at].type) &&
        (at + 1 >= s->length || cells[at + 1].type != TypeCode::Word)) {
        g_last_eval.series = s;
        g_last_eval.position = at;
        *pos = at + 1;
        out = cells[at];
        return;
    }
    expression_at(out, block, s, pos);
}

}  // namespace

void call_conditional(Value& result, FunctionRecord*, Conditional kind, const Value& block,
                      int64_t* pos) {
    Value condition;
    Value branches[2];
    take_argument(condition, block, pos);
    take_argument(branches[0], block, pos);
    if (kind == Conditional::Either) take_argument(branches[1], block, pos);
    // Unlike a handler call, this leaves g_current_native alone: only handlers read it,
    // and every handler call sets it for itself.
    bool truth = is_true(condition);
    const Value* branch;
    switch (kind) {
        case Conditional::If:
            branch = truth ? &branches[0] : nullptr;
            break;
        case Conditional::Either:
            branch = truth ? &branches[0] : &branches[1];
            break;
        default:  // unless
            branch = truth ? nullptr : &branches[0];
            break;
    }
    // A branch that runs gives the result on every path; none when none runs.
    if (branch)
        run_branch_inline(result, *branch);
    else
        make_none(result);
}

}  // namespace eval_detail

void native_if(Value& result, Value* args, int) {
    if (is_true(args[0])) run_branch(result, args[1]);
}

void native_either(Value& result, Value* args, int) {
    run_branch(result, is_true(args[0]) ? args[1] : args[2]);
}

void native_unless(Value& result, Value* args, int) {
    if (!is_true(args[0])) run_branch(result, args[1]);
}

// all and any stop early once a break, return or exit has been signalled inside them,
// so nothing after a `return` runs.
void native_all(Value& result, Value* args, int) {
    const Value& block = args[0];
    if (!is_block_or_paren(block)) {
        result = block;
        return;
    }
    int64_t pos = index_of(block);
    while (pos < series_of(block)->length) {
        eval_expression(result, block, &pos);
        if (!is_true(result)) {
            make_none(result);
            return;
        }
        if (stopped()) return;
    }
}

void native_any(Value& result, Value* args, int) {
    const Value& block = args[0];
    if (!is_block_or_paren(block)) {
        result = block;
        return;
    }
    int64_t pos = index_of(block);
    Value value;
    while (pos < series_of(block)->length) {
        eval_expression(value, block, &pos);
        if (is_true(value)) {
            result = value;
            return;
        }
        if (stopped()) return;
    }
}

void native_case(Value& result, Value* args, int) {
    if (args[0].type != TypeCode::Block) return;
    bool all = refinement_given(args, "all");
    Value block = from_head(args[0]);
    int64_t pos = 0;
    Value condition;
    while (pos < series_of(block)->length) {
        eval_expression(condition, block, &pos);
        if (stopped()) return;
        bool has_branch = pos < series_of(block)->length;
        Value branch;
        if (has_branch) branch = series_of(block)->data.cells[pos++];
        if (!is_true(condition)) continue;
        if (has_branch)
            branch_value(result, branch);
        else
            result = condition;
        if (!all || stopped()) return;
    }
}

void native_switch(Value& result, Value* args, int) {
    const Value& value = args[0];
    if (args[1].type != TypeCode::Block) return;
    Value cases = from_head(args[1]);
    bool matched = false;
    for (int64_t pos = 0; pos < series_of(cases)->length; ++pos) {
        const Value& cell = series_of(cases)->data.cells[pos];
        if (is_block_or_paren(cell)) {
            if (matched) {
                Value branch = cell;  // the block may change the series it came from
                do_block(result, branch);
                return;
            }
        } else if (!matched && switch_matches(cell, value)) {
            matched = true;
        }
    }
    if (refinement_given(args, "default")) branch_value(result, refinement_arg(args, "default"));
}

void native_reduce(Value& result, Value* args, int) {
    reduce_value(result, args[0]);
}

void native_do(Value& result, Value* args, int) {
    const Value& value = args[0];
    switch (value.type) {
        case TypeCode::String: {
            Value block;
            scan_text(block, text_from_index(value));
            do_block(result, block);
            return;
        }
        case TypeCode::Block:
        case TypeCode::Paren:
            do_block(result, value);
            return;
        case TypeCode::File:
            do_file(result, value);
            return;
        case TypeCode::Function:
        case TypeCode::Native:
        case TypeCode::Routine: {
            // A function value handed over directly (through apply) is called with every
            // argument none.
            Value call_args[kMaxArgCells + 12] = {};  // all none
            FunctionRecord* f = value.p.ptr.function;
            invoke_function(result, f, call_args, f->cell_count);
            return;
        }
        default:
            result = value;
    }
}
