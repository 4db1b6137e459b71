// Loops: while, until, loop, repeat, foreach, forall, forskip, for, forever.
// Every loop counts its iterations against the loop limit taken from T2_LOOP_LIMIT, and
// ends on a stop signal: a break is cleared and ends the loop; a return or exit ends it
// and stays set for the function call that consumes it.
#include <cstdlib>

#include "core/context.h"
#include "core/core_natives.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/eval_inline.h"
#include "core/series.h"
#include "scalar/arithmetic.h"
#include "scalar/compare.h"

int64_t loop_limit() {
    static const int64_t limit = [] {
        const char* text = std::getenv("T2_LOOP_LIMIT");
        return text ? static_cast<int64_t>(std::strtoll(text, nullptr, 10)) : int64_t{0};
    }();
    return limit;
}

namespace {

constexpr int kMaxLoopWords = 32;
constexpr int64_t kForCap = 1000000;  // `for` runs at most this many times without a limit

// Counts one loop's iterations. A positive limit caps them, a negative one lets none run,
// zero lets the loop run until `unlimited_cap` (no cap when that is 0).
struct LoopBudget {
    int64_t cap;
    int64_t used = 0;

    explicit LoopBudget(int64_t unlimited_cap = 0) {
        int64_t limit = loop_limit();
        cap = limit != 0 ? limit : unlimited_cap;
    }
    bool take() {
        if (cap < 0) return false;
        if (cap > 0 && used >= cap) return false;
        ++used;
        return true;
    }
    // For a loop that asks for `count` turns up front: how many take() would allow.
    int64_t turns(int64_t count) const {
        if (cap < 0) return 0;
        return cap > 0 && cap < count ? cap : count;
    }
};

// After a body: true when the loop must end. A break is consumed here.
bool loop_ends() {
    if (g_stop == Stop::None) return false;
    if (g_stop == Stop::Break) g_stop = Stop::None;
    return true;
}

// A block body runs in the context already current, which everything it calls puts back
// on the way out, so there is nothing to switch or restore around it.
[[gnu::always_inline]] inline void run_body(Value& result, const Value& body) {
    if (body.type == TypeCode::Block || body.type == TypeCode::Paren)
        eval_detail::run_block_at(result, body);
    else
        eval_value(result, body);
}

// A loop variable lives wherever its word already resolves; when it resolves nowhere it
// is added to its bound context, or to the current context when the word is unbound.
// The slot is looked up again on every assignment: the body may grow the context.
void set_loop_word(const Value& word, const Value& v) {
    if (!is_any_word(word)) return;
    if (Value* slot = resolve(word)) {
        *slot = v;
        return;
    }
    Context* bound = binding_of(word);
    add_word(bound ? bound : g_current, symbol_of(word), v);
}

// set_loop_word for the same word turn after turn: the slot found last time is the one
// the lookup finds again while no context has changed shape and, for an unbound word, the
// same context is current.
struct LoopWord {
    const Value& word;
    bool bound;
    Value* slot = nullptr;
    uint64_t version = 0;
    Context* current = nullptr;

    explicit LoopWord(const Value& w) : word(w), bound(binding_of(w) != nullptr) {}
    void set(const Value& v) {
        if (kFastPaths && slot && version == g_shape_version && (bound || current == g_current)) {
            *slot = v;
            return;
        }
        set_loop_word(word, v);
        slot = is_any_word(word) ? resolve(word) : nullptr;
        version = g_shape_version;
        current = g_current;
    }
};

int64_t count_argument(const Value& count) {
    if (count.type != TypeCode::Integer) raise_error("invalid-arg", type_name(count.type));
    return count.p.i;
}

// The series forall and forskip walk.
bool is_walkable(const Value& v) {
    return v.type == TypeCode::String || v.type == TypeCode::Binary || v.type == TypeCode::Block;
}

// forall and forskip: the word's own series value is advanced by `step` after each body
// and put back as it was before the loop once the loop ends.
void series_loop(Value& result, const Value& word, int64_t step, const Value& body) {
    if (!is_any_word(word)) return;
    Value* slot = resolve(word);
    if (!slot) return;
    const Value saved = *slot;
    LoopBudget budget;
    for (;;) {
        slot = resolve(word);
        if (!slot || !is_walkable(*slot) || index_of(*slot) >= series_of(*slot)->length) break;
        if (!budget.take()) break;
        run_body(result, body);
        if (loop_ends()) break;
        slot = resolve(word);
        if (!slot || !is_walkable(*slot)) break;
        int64_t length = series_of(*slot)->length;
        int64_t index = static_cast<int64_t>(index_of(*slot)) + step;
        slot->slot = static_cast<uint32_t>(index < length ? index : length);
    }
    if ((slot = resolve(word))) *slot = saved;
}

}  // namespace

void native_while(Value& result, Value* args, int) {
    const Value& condition_block = args[0];
    const Value& body = args[1];
    LoopBudget budget;
    Value condition;
    bool counted = budget.cap != 0;
    for (;;) {
        run_body(condition, condition_block);
        if (loop_ends() || !is_true(condition)) break;
        if (counted && !budget.take()) break;
        run_body(result, body);
        if (loop_ends()) break;
    }
}

void native_until(Value& result, Value* args, int) {
    const Value& body = args[0];
    LoopBudget budget;
    while (budget.take()) {
        run_body(result, body);
        if (loop_ends() || is_true(result)) break;
    }
}

void native_loop(Value& result, Value* args, int) {
    int64_t count = count_argument(args[0]);
    const Value& body = args[1];
    int64_t turns = LoopBudget().turns(count);
    for (int64_t i = 0; i < turns; ++i) {
        run_body(result, body);
        if (loop_ends()) break;
    }
}

void native_forever(Value& result, Value* args, int) {
    const Value& body = args[0];
    LoopBudget budget;
    while (budget.take()) {
        run_body(result, body);
        if (loop_ends()) break;
    }
}

void native_repeat(Value& result, Value* args, int) {
    const Value& word = args[0];
    int64_t count = count_argument(args[1]);
    const Value& body = args[2];
    int64_t turns = LoopBudget().turns(count);
    LoopWord loop_word(word);
    for (int64_t i = 1; i <= turns; ++i) {
        Value n;
        eval_detail::set_scalar(n, TypeCode::Integer, i);
        loop_word.set(n);
        run_body(result, body);
        if (loop_ends()) break;
    }
}

void native_foreach(Value& result, Value* args, int) {
    const Value& data = args[1];
    const Value& body = args[2];

    // The words are copied once: the body may change the block they came from.
    Value words[kMaxLoopWords];
    int nwords = 0;
    if (args[0].type == TypeCode::Block) {
        int64_t available = length_from_index(args[0]);
        const Value* cells = available > 0 ? cells_at_index(args[0]) : nullptr;
        for (int64_t i = 0; i < available && nwords < kMaxLoopWords; ++i)
            words[nwords++] = cells[i];
    } else {
        words[nwords++] = args[0];
    }
    if (nwords == 0) return;  // no word to advance by

    LoopBudget budget;
    if (data.type == TypeCode::String) {
        LoopWord loop_word(words[0]);
        for (int64_t pos = index_of(data); pos < series_of(data)->length; ++pos) {
            if (!budget.take()) break;
            Value c;
            make_char(c, series_of(data)->data.bytes[pos]);
            loop_word.set(c);
            run_body(result, body);
            if (loop_ends()) break;
        }
        return;
    }
    if (data.type != TypeCode::Block && data.type != TypeCode::Paren) return;
    if (nwords == 1) {
        LoopWord loop_word(words[0]);
        for (int64_t pos = index_of(data); pos < series_of(data)->length; ++pos) {
            if (!budget.take()) break;
            Value cell = series_of(data)->data.cells[pos];
            loop_word.set(cell);
            run_body(result, body);
            if (loop_ends()) break;
        }
        return;
    }
    for (int64_t pos = index_of(data); pos < series_of(data)->length; pos += nwords) {
        if (!budget.take()) break;
        Series* s = series_of(data);
        for (int k = 0; k < nwords; ++k) {
            Value cell;
            if (pos + k < s->length)
                cell = s->data.cells[pos + k];
            else
                make_none(cell);
            set_loop_word(words[k], cell);
        }
        run_body(result, body);
        if (loop_ends()) break;
    }
}

void native_forall(Value& result, Value* args, int) {
    series_loop(result, args[0], 1, args[1]);
}

void native_forskip(Value& result, Value* args, int) {
    int64_t step = args[1].type == TypeCode::Integer ? args[1].p.i : 1;
    if (step <= 0) step = 1;
    series_loop(result, args[0], step, args[2]);
}

void native_for(Value& result, Value* args, int) {
    const Value& word = args[0];
    const Value& end = args[2];
    Value bump = args[3];
    const Value& body = args[4];

    Value zero;
    make_decimal(zero, 0.0);
    if (compare_values(bump, zero, false) == 0) make_integer(bump, 1);
    bool upward = compare_values(bump, zero, false) > 0;

    Value current = args[1];
    LoopBudget budget(kForCap);
    LoopWord loop_word(word);
    while (budget.take()) {
        int order = compare_values(current, end, false);
        if (upward ? order > 0 : order < 0) break;
        loop_word.set(current);
        run_body(result, body);
        if (loop_ends()) break;
        Value next;
        arith_add(next, current, bump);
        current = next;
    }
}
