// Native forms of the boot library's series functions (see core/intrinsic.h): the work
// of their bodies, done with the same natives, while those bodies and natives are intact.
// Each body text below is the library's (marked "; [intrinsic]" there); each list of uses
// names the natives the C++ calls by the words and paths the body calls them with.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/core_natives.h"
#include "core/eval.h"
#include "core/intrinsic.h"
#include "core/series.h"
#include "natives/series/series_natives.h"
#include "natives/series/series_util.h"
#include "scalar/scalar_natives.h"
#include "text/text_natives.h"

namespace {

// An argument array for a native the body calls: its cells (at least four, as handlers
// may read that far) all none.
struct Args {
    Value cells[kIntrinsicMaxCells];
    explicit Args(const FunctionRecord* f) : Args(f->cell_count) {}
    // For several natives in turn: room for the largest array among them.
    explicit Args(int count) {
        static_assert(TypeCode::None == TypeCode{} && sizeof cells % 32 == 0);
        size_t n = static_cast<size_t>(count > 4 ? count : 4) * sizeof(Value);
        std::memset(static_cast<void*>(cells), 0, (n + 31) & ~size_t{31});
    }
};
static_assert(kIntrinsicMaxCells >= 4);

// The native with one argument.
Value call1(FunctionRecord* f, const Value& arg) {
    Args a(f);
    a.cells[0] = arg;
    Value out;
    call_native_record(out, f, a.cells);
    return out;
}

// ---- append series value /only ------------------------------------------------------

constexpr const char* kAppendBody =
    "head either only [insert/only tail series :value] [insert tail series :value]";
enum AppendUse { kAppendHead, kAppendEither, kAppendInsertOnly, kAppendInsert, kAppendTail };
constexpr IntrinsicUse kAppendUses[] = {
    {"head", native_head},     {"either", native_either}, {"insert/only", native_insert},
    {"insert", native_insert}, {"tail", native_tail},
};

bool append_intrinsic(Value& result, FunctionRecord* f, Value* args) {
    if (!intrinsic_applies(f)) return false;
    // insert into anything else (a port) may run script code.
    const Value& series = args[0];
    if (!is_editable(series)) return false;
    bool only = is_true(args[2]);
    // A record of insert's handler without that refinement: the body says what happens.
    if (only && refinement_flag_named(use_native(f, kAppendInsertOnly),
                                      use_refinement(f, kAppendInsertOnly)) < 0)
        return false;
    // Errors raised by insert are reported where the body would have been: in either's
    // first or second branch (the body read as kAppendBody when attached, so both exist).
    const Intrinsic::Block& branch = f->intrinsic->blocks[only ? 0 : 1];
    g_last_eval.series = branch.series;
    g_last_eval.position = branch.index + 3;
    // The guards hold head, tail and insert themselves (their handlers were checked), so
    // their work is done here without the three calls: tail, insert with /only when the
    // branch gives it, and head of what insert returned.
    Value at;
    at_index(at, series, full_length(series));
    insert_value(result, at, args[1], only, 1);
    result.slot = 0;
    return true;
}

// ---- replace target search replacement /all /case /tail -----------------------------

constexpr const char* kReplaceBody = R"(
    len: either bitset? :search [1] [
        either any-string? target [
            if any [not any-string? :search tag? :search] [search: form :search]
            length? :search
        ][
            either any [
                any-block? :search
                if binary? target [any [binary? :search string? :search]]
            ] [length? :search] [1]
        ]
    ]
    last-end: target
    pos: target
    if len > 0 [
        while [pos: either case [find/case pos :search] [find pos :search]] [
            value: either any-function? :replacement [replacement pos] [:replacement]
            pos: change/part pos :value len
            last-end: pos
            unless all [break]
        ]
    ]
    either tail [last-end] [target]
)";
enum ReplaceUse {
    kBitsetQ,
    kAnyStringQ,
    kTagQ,
    kForm,
    kLengthQ,
    kAnyBlockQ,
    kBinaryQ,
    kStringQ,
    kFindCase,
    kFind,
    kAnyFunctionQ,
    kChangePart
};
constexpr IntrinsicUse kReplaceUses[] = {
    {"bitset?", native_bitset_q},
    {"any-string?", native_any_string_q},
    {"tag?", native_tag_q},
    {"form", native_form},
    {"length?", native_length_q},
    {"any-block?", native_any_block_q},
    {"binary?", native_binary_q},
    {"string?", native_string_q},
    {"find/case", native_find},
    {"find", native_find},
    {"any-function?", native_any_function_q},
    {"change/part", native_change},
};

bool replace_intrinsic(Value& result, FunctionRecord* f, Value* args) {
    if (!intrinsic_applies(f)) return false;
    const Value target = args[0];
    Value search = args[1];
    const Value replacement = args[2];
    bool every = is_true(args[3]), exact = is_true(args[4]), to_tail = is_true(args[5]);
    // A function replacement is script code, and the loop limit may end the loop early:
    // both are left to the body, as are targets find and change do not handle natively.
    if (loop_limit() != 0 || !is_editable(target) ||
        is_true(call1(use_native(f, kAnyFunctionQ), replacement)))
        return false;
    auto test = [f](int use, const Value& v) { return is_true(call1(use_native(f, use), v)); };

    Value len;
    if (test(kBitsetQ, search)) {
        make_integer(len, 1);
    } else if (test(kAnyStringQ, target)) {
        if (!test(kAnyStringQ, search) || test(kTagQ, search))
            search = call1(use_native(f, kForm), search);
        len = call1(use_native(f, kLengthQ), search);
    } else if (test(kAnyBlockQ, search) ||
               (test(kBinaryQ, target) && (test(kBinaryQ, search) || test(kStringQ, search)))) {
        len = call1(use_native(f, kLengthQ), search);
    } else {
        make_integer(len, 1);
    }
    // `len > 0` on anything but an integer is the body's to judge (or to raise).
    if (len.type != TypeCode::Integer) return false;

    FunctionRecord* find = use_native(f, exact ? kFindCase : kFind);
    FunctionRecord* change = use_native(f, kChangePart);
    // The paths' refinement words: change/part must find its refinement, or `len` would not
    // be its argument; find/case without one is a plain find.
    int part = refinement_flag_named(change, use_refinement(f, kChangePart));
    if (part < 0) return false;
    int case_flag = exact ? refinement_flag_named(find, use_refinement(f, kFindCase)) : -1;

    g_last_eval.series = series_of(f->body);
    g_last_eval.position = index_of(f->body);
    Value last_end = target;
    Value pos = target;
    if (len.p.i > 0) {
        for (;;) {
            Args a(find);
            a.cells[0] = pos;
            a.cells[1] = search;
            if (case_flag >= 0) make_logic(a.cells[case_flag], true);
            call_native_record(pos, find, a.cells);
            if (!is_true(pos)) break;
            Args c(change);
            c.cells[0] = pos;
            c.cells[1] = replacement;
            make_logic(c.cells[part], true);
            c.cells[part + 1] = len;
            call_native_record(pos, change, c.cells);
            last_end = pos;
            if (!every) break;
        }
    }
    result = to_tail ? last_end : target;
    return true;
}

}  // namespace

void attach_series_intrinsics() {
    attach_intrinsic("append", kAppendBody, append_intrinsic, kAppendUses);
    attach_intrinsic("replace", kReplaceBody, replace_intrinsic, kReplaceUses);
}
