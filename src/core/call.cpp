// Function records, spec analysis, argument collection and the call itself.
#include "core/call.h"

#include <alloca.h>

#include <cstring>

#include "core/alloc.h"
#include "core/context.h"
#include "core/core_natives.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/eval_inline.h"
#include "core/image_state.h"
#include "core/intrinsic.h"
#include "core/kernel_seams.h"
#include "core/native_table.h"
#include "core/series.h"
#include "core/symbols.h"

FunctionRecord* g_current_native = nullptr;

uint32_t g_pending[kMaxPending];
IMAGE_STATIC(g_pending);
int g_pending_count = 0;

namespace {

// Argument arrays always have room for at least this many cells, so a handler written
// for a spec with more positional arguments than the library's (quit, else) never reads
// past the array.
constexpr int kMinArgCells = 4;
// The short path's argument array: functions whose array fits take it even when they have
// refinements, as long as none is named in a path.
constexpr int kPositionalCells = 8;

// The two natives whose argument count depends on their arguments. The table is constant
// data, so these are set before main runs and the hot path reads them without a guard.
const int g_row_do = find_native_row("do");
const int g_row_make = find_native_row("make");
int row_do() {
    return g_row_do;
}
int row_make() {
    return g_row_make;
}

// Natives that collect_and_call treats specially, by table row: do and make take the
// general path; if, either and unless run their branch without a handler call when their
// record has the table's argument count.
enum RowKind : uint8_t { kRowPlain, kRowGeneral, kRowIf, kRowEither, kRowUnless };
constexpr int kRowKinds = 512;

struct RowKindTable {
    uint8_t kind[kRowKinds] = {};
    RowKindTable() {
        set("do", kRowGeneral, nullptr);
        set("make", kRowGeneral, nullptr);
        set("if", kRowIf, native_if);
        set("either", kRowEither, native_either);
        set("unless", kRowUnless, native_unless);
    }
    // A conditional row counts only while the table gives it the handler whose work
    // call_conditional does.
    void set(const char* name, RowKind k, NativeHandler handler) {
        int row = find_native_row(name);
        if (row < 0 || row >= kRowKinds) return;
        if (handler && native_entry(row).handler != handler) return;
        kind[row] = k;
    }
};
const RowKindTable g_row_kinds;

inline RowKind row_kind(const FunctionRecord* f) {
    int row = f->native_row;
    return row >= 0 && row < kRowKinds ? static_cast<RowKind>(g_row_kinds.kind[row]) : kRowPlain;
}

struct SpecCounts {
    int args = 0, refinements = 0, refinement_args = 0, locals = 0;
};

bool is_local_refinement(const Value& v) {
    return v.type == TypeCode::Refinement && fold_of(v) == fold_of_symbol(intern("local"));
}

ArgKind kind_of(const Value& v) {
    if (v.type == TypeCode::LitWord) return ArgKind::Literal;
    if (v.type == TypeCode::GetWord) return ArgKind::Get;
    return ArgKind::Evaluated;
}

bool is_arg_word(const Value& v) {
    return v.type == TypeCode::Word || v.type == TypeCode::LitWord || v.type == TypeCode::GetWord;
}

// True when a block before the first argument word or refinement of the spec holds the
// word `transparent`.
bool has_transparent_attribute(const Value& spec) {
    if (!is_cells(spec)) return false;
    static const uint32_t fold = fold_of_symbol(intern("transparent"));
    IMAGE_STATIC_FRESH(fold);
    Series* s = series_of(spec);
    for (int64_t i = 0; i < s->length; ++i) {
        const Value& c = s->data.cells[i];
        if (is_arg_word(c) || c.type == TypeCode::Refinement) return false;
        if (c.type != TypeCode::Block) continue;
        Series* attributes = series_of(c);
        for (int64_t k = 0; k < attributes->length; ++k) {
            const Value& a = attributes->data.cells[k];
            if (a.type == TypeCode::Word && fold_of(a) == fold) return true;
        }
    }
    return false;
}

}  // namespace

FunctionRecord* new_function_record() {
    FunctionRecord* f = gc_new<FunctionRecord>();
    f->native_row = -1;
    return f;
}

namespace {
uint32_t g_next_serial = 0;
IMAGE_STATIC(g_next_serial);
}  // namespace

void analyse_spec(FunctionRecord* f, const Value& spec) {
    // Two passes: count, then fill arrays of the right size.
    SpecCounts n;
    if (is_cells(spec)) {
        Series* s = series_of(spec);
        bool local = false;
        for (int64_t i = 0; i < s->length; ++i) {
            const Value& c = s->data.cells[i];
            if (c.type == TypeCode::Refinement) {
                local = is_local_refinement(c);
                if (!local && n.refinements < kMaxRefinements) ++n.refinements;
            } else if (is_arg_word(c)) {
                if (local) {
                    if (n.locals < kMaxArgs) ++n.locals;
                } else if (n.refinements == 0) {
                    if (n.args < kMaxArgs) ++n.args;
                } else if (n.refinement_args < 256) {
                    ++n.refinement_args;
                }
            }
        }
    }
    f->arg_names = gc_new_array<uint32_t>(n.args);
    f->arg_kinds = gc_new_array<ArgKind>(n.args);
    f->refinement_names = gc_new_array<uint32_t>(n.refinements);
    f->refinement_arg_counts = gc_new_array<int32_t>(n.refinements);
    f->refinement_arg_names = gc_new_array<uint32_t>(n.refinement_args);
    f->refinement_arg_kinds = gc_new_array<ArgKind>(n.refinement_args);
    f->local_names = gc_new_array<uint32_t>(n.locals);
    f->refinement_folds = gc_new_array<uint32_t>(n.refinements);
    f->refinement_flags = gc_new_array<int32_t>(n.refinements);
    f->arg_count = f->refinement_count = f->refinement_arg_total = f->local_count = 0;

    if (is_cells(spec)) {
        Series* s = series_of(spec);
        bool local = false;
        bool in_refinement = false;  // arguments after an ignored refinement are dropped
        bool refinement_dropped = false;
        for (int64_t i = 0; i < s->length; ++i) {
            const Value& c = s->data.cells[i];
            if (c.type == TypeCode::Refinement) {
                local = is_local_refinement(c);
                if (local) continue;
                in_refinement = true;
                refinement_dropped = f->refinement_count >= n.refinements;
                if (refinement_dropped) continue;
                f->refinement_names[f->refinement_count] = symbol_of(c);
                f->refinement_arg_counts[f->refinement_count++] = 0;
            } else if (is_arg_word(c)) {
                if (local) {
                    if (f->local_count < n.locals) f->local_names[f->local_count++] = symbol_of(c);
                } else if (!in_refinement) {
                    if (f->arg_count < n.args) {
                        f->arg_names[f->arg_count] = symbol_of(c);
                        f->arg_kinds[f->arg_count++] = kind_of(c);
                    }
                } else if (!refinement_dropped && f->refinement_arg_total < n.refinement_args) {
                    f->refinement_arg_names[f->refinement_arg_total] = symbol_of(c);
                    f->refinement_arg_kinds[f->refinement_arg_total++] = kind_of(c);
                    ++f->refinement_arg_counts[f->refinement_count - 1];
                }
            }
        }
    }
    int cells = f->arg_count;
    for (int j = 0; j < f->refinement_count; ++j) {
        f->refinement_folds[j] = fold_of_symbol(f->refinement_names[j]);
        f->refinement_flags[j] = cells;
        cells += 1 + f->refinement_arg_counts[j];
    }
    f->cell_count = cells > kMaxArgCells ? kMaxArgCells : cells;
    f->plain_call = f->arg_count <= kMinArgCells && f->cell_count <= kPositionalCells;
    for (int i = 0; i < f->arg_count; ++i)
        if (f->arg_kinds[i] != ArgKind::Evaluated) f->plain_call = false;
    forget_function_caches(f);
}

void forget_function_caches(FunctionRecord* f) {
    f->call_path = CallPath::Unknown;
    f->int_op = eval_detail::kOpUnknown;
    f->intrinsic = nullptr;
    // Caches keyed by record (refinement slots, handlers' own layouts) check the serial.
    f->serial = ++g_next_serial;
}

namespace {

// Whether `inner` has names and every one of them is also a name of `outer`.
bool names_within(const Context* inner, Context* outer) {
    if (inner->count == 0 || inner->count > outer->count) return false;
    for (int32_t i = 0; i < inner->count; ++i)
        if (find_position(outer, inner->folds[i]) < 0) return false;
    return true;
}

}  // namespace

void make_function(Value& out, const Value& spec, const Value& body) {
    FunctionRecord* f = new_function_record();
    f->spec = spec;
    f->body = body;
    Context* home = first_binding(body);
    if (!home) home = first_binding(spec);
    if (!home) home = g_current;
    f->home = home;
    analyse_spec(f, spec);

    // The frame holds, in argument-array order, the arguments, each refinement followed
    // by its arguments, then the locals; all start as none.
    Value none;
    make_none(none);
    Context* frame = new_context(home, f->cell_count + f->local_count + 1);
    for (int i = 0; i < f->arg_count; ++i) add_word(frame, f->arg_names[i], none);
    for (int j = 0, k = 0; j < f->refinement_count; ++j) {
        add_word(frame, f->refinement_names[j], none);
        for (int a = 0; a < f->refinement_arg_counts[j]; ++a, ++k)
            add_word(frame, f->refinement_arg_names[k], none);
    }
    for (int i = 0; i < f->local_count; ++i) add_word(frame, f->local_names[i], none);
    // A body made into a function before is still bound to that function's frame, which
    // would become this frame's parent: a chain that grows by one with each function made
    // from the same body (a func in a loop), and every lookup through it walks the whole
    // chain. A context whose names are all in the new frame can never answer a lookup
    // that passes through the frame, so it is left out. The frame is new: no walk has
    // reached it yet, so its parent may still change.
    while (home && names_within(home, frame)) home = home->parent;
    frame->parent = home;
    f->home = home;
    f->frame = frame;
    bind_present(body, frame);
    f->transparent = has_transparent_attribute(spec);
    if (f->transparent) bind_unbound(body, home);
    make_function_value(out, f);
}

void set_pending_refinements(const uint32_t* symbols, int n) {
    g_pending_count = n > kMaxPending ? kMaxPending : n;
    std::memcpy(g_pending, symbols, g_pending_count * sizeof(uint32_t));
}

// ---- argument collection -------------------------------------------------------------

namespace {

int64_t block_length(const Value& block) {
    return series_of(block)->length;
}

[[gnu::always_inline]] inline void collect_one(Value& out, ArgKind kind, const Value& block,
                                               int64_t* pos) {
    Series* s = series_of(block);
    if (*pos >= s->length) {
        make_unset(out);
        return;
    }
    if (kind == ArgKind::Evaluated) {
        eval_detail::expression_at(out, block, s, pos);
        return;
    }
    out = series_of(block)->data.cells[(*pos)++];
    if (kind == ArgKind::Get) return;
    // Literal: word kinds become plain words; a get-word gives what it names.
    if (out.type == TypeCode::Word || out.type == TypeCode::SetWord ||
        out.type == TypeCode::LitWord) {
        out.type = TypeCode::Word;
    } else if (out.type == TypeCode::GetWord) {
        Value* slot = resolve(out);
        if (slot)
            out = *slot;
        else
            make_unset(out);
    }
}

int first_arg_of(const FunctionRecord* f, int refinement) {
    int k = 0;
    for (int j = 0; j < refinement; ++j) k += f->refinement_arg_counts[j];
    return k;
}

// Refinement values written after the arguments, `f 1 /b 2`: each one that names a
// refinement of `f` not used yet is consumed, flagged and given its arguments; the first
// that names none stays in the block. Returns `used` with their bits added.
[[gnu::noinline]] uint64_t collect_trailing_refinements(FunctionRecord* f, Value* args,
                                                        const Value& block, int64_t* pos,
                                                        uint64_t used) {
    while (*pos < block_length(block)) {
        const Value& c = series_of(block)->data.cells[*pos];
        if (c.type != TypeCode::Refinement) break;
        int j = refinement_index(f, symbol_of(c));
        if (j < 0 || (used >> j & 1)) break;
        ++*pos;
        used |= uint64_t{1} << j;
        int flag = f->refinement_flags[j];
        make_logic(args[flag], true);
        int k = first_arg_of(f, j);
        for (int a = 0; a < f->refinement_arg_counts[j]; ++a)
            collect_one(args[flag + 1 + a], f->refinement_arg_kinds[k + a], block, pos);
    }
    return used;
}

// True when the cell at `*pos` is a refinement! value (which may name one of the called
// function's refinements).
inline bool refinement_follows(const Value& block, int64_t pos) {
    Series* s = series_of(block);
    return pos < s->length && s->data.cells[pos].type == TypeCode::Refinement;
}

// `do` of a function value calls it with the arguments that follow; anything else is
// handed to the `do` native.
void collect_do(Value& result, FunctionRecord* f, const Value& block, int64_t* pos, Value* args) {
    Value target;
    if (*pos < block_length(block))
        eval_expression(target, block, pos);
    else
        make_unset(target);
    if (target.type == TypeCode::Function || target.type == TypeCode::Native) {
        collect_and_call(result, target.p.ptr.function, block, pos);
        return;
    }
    args[0] = target;
    for (int j = 0; j < f->refinement_count; ++j) make_none(args[f->refinement_flags[j]]);
    invoke_function(result, f, args, f->cell_count > 0 ? f->cell_count : 1);
}

// `make` takes a number of arguments that depends on its first one.
void collect_make(Value& result, FunctionRecord* f, const Value& block, int64_t* pos, Value* args) {
    int count = 0;
    auto next = [&]() {
        if (*pos < block_length(block))
            eval_expression(args[count], block, pos);
        else
            make_unset(args[count]);
        ++count;
    };
    next();
    const Value& type = args[0];
    TypeCode code = type.type == TypeCode::Datatype ? datatype_code(type) : TypeCode::None;
    bool is_datatype = type.type == TypeCode::Datatype;
    if (is_datatype && code == TypeCode::Function) {
        next();
        next();
        if (*pos < block_length(block)) {
            const Value& c = series_of(block)->data.cells[*pos];
            if (c.type == TypeCode::Paren ||
                (c.type == TypeCode::Word && equal_fold(word_name(c), "make")))
                next();
        }
    } else if (is_datatype && code == TypeCode::Routine) {
        next();
        next();
        next();
    } else if (is_datatype && code == TypeCode::Struct) {
        next();
        if (*pos < block_length(block))
            next();
        else
            make_none(args[count++]);
    } else {
        next();
    }
    invoke_function(result, f, args, count);
}

}  // namespace

namespace eval_detail {

// The general collection: pending refinements from a path, trailing refinement values
// and the two natives that take a variable number of arguments.
[[gnu::noinline]] void collect_and_call_general(Value& result, FunctionRecord* f,
                                                const Value& block, int64_t* pos) {
    uint32_t pending[kMaxPending];
    int npending = g_pending_count;
    if (npending) std::memcpy(pending, g_pending, npending * sizeof(uint32_t));
    g_pending_count = 0;

    int cells = f->cell_count > kMinArgCells ? f->cell_count : kMinArgCells;
    Value* args = static_cast<Value*>(alloca(cells * sizeof(Value)));
    std::memset(static_cast<void*>(args), 0, cells * sizeof(Value));

    if (f->is_native && f->native_row >= 0) {
        if (f->native_row == row_do()) return collect_do(result, f, block, pos, args);
        if (f->native_row == row_make()) return collect_make(result, f, block, pos, args);
    }

    for (int i = 0; i < f->arg_count; ++i) collect_one(args[i], f->arg_kinds[i], block, pos);

    uint64_t used = 0;  // one bit per refinement (there are at most 64)
    for (int p = 0; p < npending; ++p) {
        int j = refinement_index(f, pending[p]);
        if (j < 0 || (used >> j & 1)) continue;
        used |= uint64_t{1} << j;
        int flag = f->refinement_flags[j];
        make_logic(args[flag], true);
        for (int a = 0; a < f->refinement_arg_counts[j]; ++a)
            collect_one(args[flag + 1 + a], ArgKind::Evaluated, block, pos);
    }
    if (f->refinement_count != 0 && refinement_follows(block, *pos))
        collect_trailing_refinements(f, args, block, pos, used);
    // Flags of refinements not given stay none, as the array started.
    invoke_function(result, f, args, f->cell_count);
}

}  // namespace eval_detail

// ---- the call -------------------------------------------------------------------------

namespace {

// Cell copies for frames, which are small: a loop the compiler keeps inline rather than a
// call to memcpy.
[[gnu::always_inline]] inline void copy_cells(Value* to, const Value* from, int32_t n) {
    switch (n) {
        case 0:
            return;
        case 1:
            to[0] = from[0];
            return;
        case 2:
            to[0] = from[0];
            to[1] = from[1];
            return;
        default:
            for (int32_t i = 0; i < n; ++i) {
                to[i] = from[i];
                asm("" ::: "memory");  // keeps the loop from becoming a memcpy call
            }
    }
}

// Saves a frame's cells and size and puts them back when the call ends, whichever way it
// ends: after a call the frame holds what it held before, so recursion and calls that
// failed inside a `try` leave the outer activation's words intact.
struct FrameScope {
    Context* frame;
    int32_t count;
    Value* saved;
    Context* saved_current;
    FrameScope(Context* f, Value* storage) : frame(f), count(f->count), saved(storage) {
        copy_cells(saved, f->values, count);
        saved_current = g_current;
    }
    ~FrameScope() {
        if (frame->count > count) truncate_context(frame, count);
        copy_cells(frame->values, saved, count);
        g_current = saved_current;
    }
};

[[gnu::noinline, noreturn]] void not_implemented(const FunctionRecord* f) {
    raise_error("native-not-implemented", f->name ? symbol_name(f->name) : "?");
}

constexpr int32_t kSmallFrame = 8;

// The body of a user-function call, with the saved cells in `storage` (room for the
// frame's count of cells).
[[gnu::always_inline]] inline void run_user_function(Value& result, FunctionRecord* f,
                                                     Context* frame, Value* storage, Value* args,
                                                     int count) {
    FrameScope scope(frame, storage);
    int32_t cells = f->cell_count < frame->count ? f->cell_count : frame->count;
    int32_t n = count < cells ? count : cells;
    Value* values = frame->values;
    copy_cells(values, args, n);
    int32_t end = f->cell_count + f->local_count;
    if (end > frame->count) end = frame->count;
    for (int32_t i = n; i < end; ++i) make_none(values[i]);

    // A transparent body finds its own words through their bindings; the caller's context
    // stays current for the code it runs on the caller's behalf. Otherwise the body runs
    // in the frame, as eval_block would run it; the scope above restores the context.
    if (!f->transparent) g_current = frame;
    eval_detail::block_at(result, f->body);
    if (g_stop == Stop::Return && !f->transparent) {
        g_stop = Stop::None;
        result = g_return_slot;
    }
}

// A user function: its body runs in its frame, which gets the arguments by position (it
// was laid out in argument-array order) and gives its old cells back afterwards.
[[gnu::noinline]] void invoke_user_function(Value& result, FunctionRecord* f, Value* args,
                                            int count) {
    check_stack();  // callers other than collect_and_call have not checked
    if (f->intrinsic && f->intrinsic->run(result, f, args)) return;
    Context* frame = f->frame;
    if (!frame) frame = new_context(g_current);
    int32_t saved_count = frame->count;
    Value small[kSmallFrame];
    Value* storage = saved_count <= kSmallFrame ? small
                     : saved_count <= 64 ? static_cast<Value*>(alloca(saved_count * sizeof(Value)))
                                         : gc_new_array<Value>(saved_count);
    run_user_function(result, f, frame, storage, args, count);
}

struct NativeScope {
    FunctionRecord* saved;
    explicit NativeScope(FunctionRecord* f) : saved(g_current_native) { g_current_native = f; }
    ~NativeScope() { g_current_native = saved; }
};

[[gnu::always_inline]] inline void call_native(Value& result, FunctionRecord* f, Value* args,
                                               int count) {
    NativeHandler handler = f->native_row >= 0 ? native_entry(f->native_row).handler : nullptr;
    if (!handler) not_implemented(f);
    NativeScope scope(f);
    make_none(result);
    handler(result, args, count);
}

[[gnu::always_inline]] inline void invoke_inline(Value& result, FunctionRecord* f, Value* args,
                                                 int count) {
    if (f->is_native && !f->is_routine) {
        call_native(result, f, args, count);
        return;
    }
    if (f->is_routine) return call_routine(result, f, args, count);
    invoke_user_function(result, f, args, count);
}

// A user function's body run with its `count` argument cells: through its intrinsic when
// it has one, else in its frame; a small frame is saved here, in the caller's own stack
// frame.
[[gnu::always_inline]] inline void run_user_call(Value& result, FunctionRecord* f, Value* args,
                                                 int count) {
    if (f->intrinsic && f->intrinsic->run(result, f, args)) return;
    Context* frame = f->frame;
    if (frame && frame->count <= kSmallFrame) {
        Value saved[kSmallFrame];
        run_user_function(result, f, frame, saved, args, count);
        return;
    }
    invoke_user_function(result, f, args, count);
}

}  // namespace

namespace eval_detail {

// The positional call: at most four evaluated arguments and no refinement named in a path;
// refinement values may follow the arguments.
[[gnu::noinline]] void call_positional(Value& result, FunctionRecord* f, const Value& block,
                                       int64_t* pos) {
    Value args[kPositionalCells];
    int i = 0;
    for (; i < f->arg_count; ++i) {
        Series* s = series_of(block);
        if (*pos < s->length)
            eval_detail::expression_at(args[i], block, s, pos);
        else
            make_unset(args[i]);
    }
    // Refinement flags and arguments start as none.
    if (f->refinement_count != 0) {
        for (; i < f->cell_count; ++i) make_none(args[i]);
        if (refinement_follows(block, *pos)) collect_trailing_refinements(f, args, block, pos, 0);
    }
    if (f->is_routine) return call_routine(result, f, args, f->cell_count);
    if (f->is_native) {
        // A handler may read past its arguments.
        for (; i < kMinArgCells; ++i) make_none(args[i]);
        call_native(result, f, args, f->cell_count);
        return;
    }
    run_user_call(result, f, args, f->cell_count);
}

// call_positional with what a user function without refinements never needs left out.
[[gnu::noinline]] void call_user(Value& result, FunctionRecord* f, const Value& block,
                                 int64_t* pos) {
    Value args[kMinArgCells];
    int32_t count = f->arg_count;
    for (int32_t i = 0; i < count; ++i) {
        Series* s = series_of(block);
        if (*pos < s->length)
            eval_detail::expression_at(args[i], block, s, pos);
        else
            make_unset(args[i]);
    }
    run_user_call(result, f, args, count);
}

}  // namespace eval_detail

namespace eval_detail {

CallPath find_call_path(FunctionRecord* f) {
    CallPath path = CallPath::Positional;
    if (!f->plain_call) {
        path = CallPath::General;
    } else if (!f->is_native && !f->is_routine && f->refinement_count == 0) {
        path = CallPath::User;
    } else if (f->is_native && !f->is_routine) {
        switch (row_kind(f)) {
            case kRowPlain:
                break;
            case kRowGeneral:
                path = CallPath::General;
                break;
            case kRowIf:
                if (f->arg_count == 2) path = CallPath::If;
                break;
            case kRowEither:
                if (f->arg_count == 3) path = CallPath::Either;
                break;
            case kRowUnless:
                if (f->arg_count == 2) path = CallPath::Unless;
                break;
        }
    }
    f->call_path = path;
    return path;
}

}  // namespace eval_detail

void collect_and_call(Value& result, FunctionRecord* f, const Value& block, int64_t* pos) {
    eval_detail::call_from_block(result, f, block, pos);
}

void invoke_function(Value& result, FunctionRecord* f, Value* args, int count) {
    invoke_inline(result, f, args, count);
}

void call_with_arguments(Value& result, FunctionRecord* f, std::span<const Value> given) {
    constexpr size_t kLocalCells = 16;
    size_t n = given.size() < kMaxArgs ? given.size() : kMaxArgs;
    // Cells beyond those given are none, as are the refinement cells.
    size_t cells = f->cell_count > static_cast<int32_t>(n) ? f->cell_count : n;
    Value local[kLocalCells] = {};
    Value* array = cells <= kLocalCells ? local : gc_new_array<Value>(cells);
    for (size_t i = 0; i < n; ++i) array[i] = given[i];
    invoke_function(result, f, array, static_cast<int>(n));
}

// ---- refinements by name, for handlers ---------------------------------------------------

RefinementSlotEntry g_refinement_slots[kRefinementSlotCache];
IMAGE_STATIC(g_refinement_slots);

int refinement_slot_lookup(const char* name) {
    const FunctionRecord* f = g_current_native;
    uint32_t fold = fold_of_symbol(intern(name));
    int slot = -1;
    for (int j = 0; j < f->refinement_count; ++j) {
        if (f->refinement_folds[j] == fold) {
            // A refinement past the capped argument array was never collected.
            if (f->refinement_flags[j] + f->refinement_arg_counts[j] < f->cell_count)
                slot = f->refinement_flags[j];
            break;
        }
    }
    uintptr_t key = reinterpret_cast<uintptr_t>(f) >> 4 ^ reinterpret_cast<uintptr_t>(name);
    g_refinement_slots[key & (kRefinementSlotCache - 1)] = {f, name, f->serial, slot};
    return slot;
}

const Value& refinement_arg(const Value* args, const char* name, int k) {
    static const Value none{};
    int p = refinement_slot(name);
    if (p < 0 || !is_true(args[p])) return none;
    return args[p + 1 + k];
}
