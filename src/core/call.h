// Function records and calls: natives, user functions and routines share FunctionRecord.
// A call collects its arguments from the block being evaluated into one array of cells.
#pragma once

#include <cstdint>
#include <span>

#include "core/fast_paths.h"
#include "core/value.h"

constexpr int kMaxArgs = 255;
constexpr int kMaxRefinements = 64;
constexpr int kMaxArgCells = 500;

enum class ArgKind : uint8_t { Evaluated = 0, Literal = 1, Get = 2 };

struct RoutineRecord;
struct Intrinsic;

// The ways collect_and_call collects arguments: every case (General), positional arguments
// only (Positional), positional arguments of a user function with no refinements (User), or
// a conditional whose branch runs without a handler call.
enum class CallPath : uint8_t { Unknown, General, Positional, User, If, Either, Unless };

struct FunctionRecord {
    uint32_t name;   // symbol id, 0 when unnamed
    Context* home;   // defining context (user functions)
    Context* frame;  // the function's own context; its parent is home
    Value spec;
    Value body;
    bool is_native;
    bool infix;
    bool is_routine;
    // Set by the spec attribute block [transparent] (see make_function): the body runs
    // with the caller's context current and lets return and exit through to the caller.
    bool transparent;
    int32_t native_row;  // -1 when no table row implements it
    RoutineRecord* routine;

    int32_t arg_count;
    int32_t refinement_count;
    int32_t refinement_arg_total;
    int32_t local_count;
    uint32_t* arg_names;
    ArgKind* arg_kinds;
    uint32_t* refinement_names;
    int32_t* refinement_arg_counts;
    uint32_t* refinement_arg_names;
    ArgKind* refinement_arg_kinds;
    uint32_t* local_names;
    // Per refinement: its folded name and the index of its flag cell in the argument
    // array (the arguments, then each refinement's flag followed by its arguments).
    uint32_t* refinement_folds;
    int32_t* refinement_flags;
    int32_t cell_count;  // length of the argument array a call passes
    // Set by analyse_spec: no refinements and at most four arguments, all evaluated, so
    // a call collects them with the short path of collect_and_call.
    bool plain_call;
    // How calls from a block collect the arguments; found on the first such call, and
    // forgotten when the spec or the table row changes (eval_inline.h, call_from_block).
    CallPath call_path;
    // The integer operation an infix native computes inline (eval_inline.h, IntOp), found
    // on its first infix use once it has a table row; 0 until then.
    uint8_t int_op;
    // A native form of this library function (see intrinsic.h), or null.
    Intrinsic* intrinsic;
    // Distinct for every analysed spec, so caches keyed by record tell a record at a
    // reused address from the one that was there before.
    uint32_t serial;
};

FunctionRecord* new_function_record();
void analyse_spec(FunctionRecord* f, const Value& spec);
// Forgets everything the record caches about itself (call path, integer operation,
// refinement positions found by handlers, intrinsic), so that the next call finds it all
// anew. Called whenever the spec, the body's binding or the table row changes.
void forget_function_caches(FunctionRecord* f);
// func/does/make function!: a user function over `spec` and `body` (the body is shared).
// A block before the first argument word of the spec holds attributes; the word
// `transparent` there makes a function that behaves like a native towards its caller:
// - its body is bound at creation: words of the frame to the frame, every other word that
//   has no binding yet to the home, so its own words never depend on the caller;
// - a call leaves the caller's context current, so blocks the caller handed over (and
//   functions or objects made from them) see the caller's words, never the frame's;
// - return and exit raised inside it end the caller's function, not this one.
// The boot library writes its words that run or build code for the caller this way
// (func, does, for, attempt, collect, ...).
void make_function(Value& out, const Value& spec, const Value& body);

// Collects the arguments from `block` at `*pos` (advancing it) and calls.
void collect_and_call(Value& result, FunctionRecord* f, const Value& block, int64_t* pos);
void invoke_function(Value& result, FunctionRecord* f, Value* args, int count);
// Calls `f` with the arguments given by position, in an argument array laid out for it
// (refinements off, missing arguments none).
void call_with_arguments(Value& result, FunctionRecord* f, std::span<const Value> args);

// Refinement names stored by path evaluation for the call it makes next.
void set_pending_refinements(const uint32_t* symbols, int n);
// How many there are (0 for a call that no path made), and their symbols.
constexpr int kMaxPending = 32;
extern int g_pending_count;
extern uint32_t g_pending[kMaxPending];

// The record of the native whose handler is running.
extern FunctionRecord* g_current_native;

// For handlers whose refinement positions depend on the spec the boot library gave them:
// the index of the flag cell of refinement `name` in the current native's argument array,
// or -1 when the current native has no such refinement. Names are string literals: each
// is interned once and remembered by its address.
inline int refinement_slot(const char* name);
// True when refinement `name` was given to the current native.
inline bool refinement_given(const Value* args, const char* name);
// The first argument cell of refinement `name` (none when not given or absent).
const Value& refinement_arg(const Value* args, const char* name, int k = 0);

// The index of `f`'s refinement named exactly `symbol` (calls match refinement names with
// their letter case), or -1.
inline int refinement_index(const FunctionRecord* f, uint32_t symbol) {
    for (int j = 0; j < f->refinement_count; ++j)
        if (f->refinement_names[j] == symbol) return j;
    return -1;
}

// ---- inline definitions ---------------------------------------------------------

// Flag positions already found, by record and name address.
struct RefinementSlotEntry {
    const FunctionRecord* record;
    const char* name;
    uint32_t serial;
    int32_t slot;
};
constexpr uint32_t kRefinementSlotCache = 256;
extern RefinementSlotEntry g_refinement_slots[kRefinementSlotCache];
int refinement_slot_lookup(const char* name);

inline int refinement_slot(const char* name) {
    const FunctionRecord* f = g_current_native;
    if (!f) return -1;
    if (!kFastPaths) return refinement_slot_lookup(name);
    uintptr_t key = reinterpret_cast<uintptr_t>(f) >> 4 ^ reinterpret_cast<uintptr_t>(name);
    const RefinementSlotEntry& e = g_refinement_slots[key & (kRefinementSlotCache - 1)];
    if (e.record == f && e.name == name && e.serial == f->serial) return e.slot;
    return refinement_slot_lookup(name);
}

inline bool refinement_given(const Value* args, const char* name) {
    int p = refinement_slot(name);
    return p >= 0 && is_true(args[p]);
}
