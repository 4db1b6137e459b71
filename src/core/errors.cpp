// Raising errors, the error! values that `try` builds, and trap scopes.
#include "core/errors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "core/context.h"
#include "core/eval.h"
#include "core/kernel_seams.h"
#include "core/series.h"

// g_error holds the last raised error; g_trap_depth counts live TrapScope objects, and
// g_catch_depth counts running catch natives.
ErrorState g_error;
Stop g_stop = Stop::None;
Value g_return_slot;
int g_trap_depth = 0;
int g_catch_depth = 0;

namespace {

bool trace_enabled() {
    // The environment is read once, on the first call; T2_TRACE set to any value turns tracing on.
    static const bool enabled = std::getenv("T2_TRACE") != nullptr;
    return enabled;
}

// "** error 'id arg1 arg2' near: ..." with the values around the failing term.
void print_trace() {
    Series* s = g_last_eval.series;
    if (!s || s->kind != SeriesKind::Cells || s->length < 1) return;
    std::fprintf(stderr, "** error '%s %s %s' near:", g_error.id.c_str(), g_error.arg1.c_str(),
                 g_error.arg2.c_str());
    int64_t p = g_last_eval.position;
    // Shows up to six cells before the failing term and five after it, clamped to the series: at
    // position 2 of a ten-cell block, cells 0 to 7 are printed.
    for (int64_t i = p - 6 > 0 ? p - 6 : 0; i <= p + 5 && i < s->length; ++i) {
        std::string text = mold_to_text(s->data.cells[i], MoldMode::Mold);
        // A cell that molds to empty text is shown as a question mark so the line keeps one token
        // per cell.
        std::fprintf(stderr, " %s", text.empty() ? "?" : text.c_str());
    }
    std::fputc('\n', stderr);
}

const char* copy_text(const std::string& s) {
    // The copy includes the terminating NUL and lives in garbage-collected memory, so error
    // records can hold it after the std::string is gone.
    char* out = static_cast<char*>(gc_alloc_atomic(s.size() + 1));
    std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

}  // namespace

std::string script_error_line() {
    return "** Script error: " + g_error.id + " " + g_error.arg1 + " " + g_error.arg2 + "\n";
}

void raise_error(const char* id, const char* arg1, const char* arg2) {
    // Clearing the record makes error_value_from_state build a new one; a null argument is
    // recorded as absent, not as empty text.
    g_error.record = nullptr;
    g_error.id = id ? id : "";
    g_error.has_arg1 = arg1 != nullptr;
    g_error.arg1 = arg1 ? arg1 : "";
    g_error.has_arg2 = arg2 != nullptr;
    g_error.arg2 = arg2 ? arg2 : "";
    if (trace_enabled()) print_trace();
    // Under a trap the error unwinds to the nearest try or attempt; otherwise stdout is flushed so
    // earlier output appears before the error line, and the process ends with status 1.
    if (g_trap_depth > 0) throw ScriptError{};
    // No trap point: report and end the process through the host.
    std::fflush(stdout);
    std::fputs(script_error_line().c_str(), stderr);
    throw QuitSignal{1};
}

void record_no_memory() {
    // Resets every field, the record and expected text included, before setting the id.
    g_error = ErrorState{};
    g_error.id = "no-memory";
}

void raise_error(const char* id, std::string_view arg1) {
    // Copied to a std::string because a string_view need not end in a NUL.
    std::string text(arg1);
    raise_error(id, text.c_str());
}

void raise_expect_arg(const char* native, const char* arg, const char* expected) {
    // The expected text is read only for expect-arg errors and is cleared once an error value is
    // built from it.
    g_error.expected = expected;
    g_error.has_expected = true;
    raise_error("expect-arg", native, arg);
}

// Saves g_current and g_catch_depth so the destructor can restore them when an error unwinds out
// of nested function calls or catch natives.
TrapScope::TrapScope() : saved_context(g_current), saved_catch_depth(g_catch_depth) {
    ++g_trap_depth;
}

TrapScope::~TrapScope() {
    --g_trap_depth;
    g_current = saved_context;
    g_catch_depth = saved_catch_depth;
}

// ---- error! values ------------------------------------------------------------------

namespace {

struct ErrorMapping {
    const char* raised;
    const char* type;
    int64_t code;
    const char* id;                // null: the raised id
    // An arg kind of 255 leaves that argument out; any other nonzero kind is stored as the kind
    // disarm reads back.
    uint8_t arg1_kind, arg2_kind;  // 0: generic arguments
};

// How a raised id becomes the error! that `try` gives. Ids not listed are user errors.
const ErrorMapping kMappings[] = {
    {"divide-by-zero", "math", 400, "zero-divide", 255, 255},
    {"not-defined", "script", 300, "no-value", 0, 0},
    {"cannot-use", "script", 312, nullptr, 4, 4},
    {"past-end", "script", 315, nullptr, 255, 255},
    {"invalid-arg", "script", 305, nullptr, 4, 255},
    {"expect-arg", "script", 303, nullptr, 4, 4},
    {"no-arg", "script", 302, nullptr, 0, 0},
    {"out-of-range", "script", 300, nullptr, 0, 0},
    {"no-field", "script", 305, nullptr, 0, 0},
    {"cannot-open", "access", 500, nullptr, 2, 255},
    {"stack-overflow", "internal", 902, nullptr, 0, 0},
    {"interrupted", "internal", 903, nullptr, 0, 0},
    {"no-memory", "script", 300, nullptr, 0, 0},
};

ErrorRecord* new_error_record() {
    return gc_new<ErrorRecord>();
}

void set_arg(ErrorRecord* e, int i, bool present, const std::string& text, uint8_t kind) {
    if (!present) return;
    e->args[i] = copy_text(text);
    e->arg_kinds[i] = kind;
}

}  // namespace

void make_empty_error(Value& out) {
    clear_cell(out);
    out.type = TypeCode::Error;
    out.p.ptr.error = new_error_record();
}

void error_value_from_state(Value& out, const Value& near_block) {
    if (g_error.record) {
        clear_cell(out);
        out.type = TypeCode::Error;
        out.p.ptr.error = g_error.record;
        return;
    }
    ErrorRecord* e = new_error_record();
    const ErrorMapping* map = nullptr;
    // Ids in the table are distinct, so at most one entry matches.
    for (const ErrorMapping& m : kMappings)
        if (g_error.id == m.raised) map = &m;

    // An error raised with no id becomes a user error, code 800, with id error.
    if (g_error.id.empty()) {
        e->type = "user";
        e->code = 800;
        e->id = "error";
    } else {
        e->type = map ? map->type : "user";
        e->code = map ? map->code : 800;
        e->id = copy_text(map && map->id ? std::string(map->id) : g_error.id);
    }
    // Example: raise_error("not-defined", "foo") matches an entry with kind 0, so the value is
    // script 300 no-value with arg1 "not-defined" and arg2 "foo" as strings.
    if (!map || map->arg1_kind == 0) {
        // Generic: the raised id and its two texts, as strings.
        set_arg(e, 0, true, g_error.id, 2);
        set_arg(e, 1, g_error.has_arg1, g_error.arg1, 2);
        set_arg(e, 2, g_error.has_arg2, g_error.arg2, 2);
    } else if (map->arg1_kind != 255) {
        set_arg(e, 0, g_error.has_arg1, g_error.arg1, map->arg1_kind);
        if (map->arg2_kind != 255) set_arg(e, 1, g_error.has_arg2, g_error.arg2, map->arg2_kind);
        if (g_error.id == "expect-arg" && g_error.has_expected)
            set_arg(e, 2, true, g_error.expected, 3);
    }
    // Only a value that has a series gives a near block; otherwise near stays unset in the record.
    if (has_series(near_block)) e->near = series_of(near_block);
    // Cleared here so a later error of another id does not carry this expected text.
    g_error.expected.clear();
    g_error.has_expected = false;

    clear_cell(out);
    out.type = TypeCode::Error;
    out.p.ptr.error = e;
}

// ---- errors made and raised by scripts ----------------------------------------------

namespace {

struct Category {
    const char* name;
    int64_t code;
};
// The code of each category name that make_error_from matches, ignoring letter case.
const Category kCategories[] = {
    {"throw", 0},    {"note", 100},    {"syntax", 200}, {"script", 300},   {"math", 400},
    {"access", 500}, {"command", 600}, {"user", 800},   {"internal", 900},
};

// The text of a value given as an error field, and how disarm shows it back.
const char* field_text(const Value& v, uint8_t* kind) {
    std::string text;
    // A word of any kind keeps its bare name with kind 4; anything else is formed to text with
    // kind 2, so disarm shows it as a string.
    if (is_any_word(v)) {
        *kind = 4;
        text = word_name(v);
    } else {
        *kind = 2;
        text = mold_to_text(v, MoldMode::Form);
    }
    return copy_text(text);
}

}  // namespace

// A block spec reads as type, id and up to three arguments: [math oops 5] gives type math, code
// 400, id oops and arg1 "5". A type matching no category keeps code 800, and any other non-none
// spec becomes arg1 of a user message error.
void make_error_from(Value& out, const Value& spec) {
    ErrorRecord* e = new_error_record();
    e->type = "user";
    e->code = 800;
    e->id = "message";
    if (spec.type == TypeCode::Block) {
        const Value* cells = cells_at_index(spec);
        int64_t n = length_from_index(spec);
        if (n > 0 && is_any_word(cells[0])) {
            e->type = copy_text(word_name(cells[0]));
            for (const Category& c : kCategories)
                if (equal_fold(e->type, c.name)) e->code = c.code;
        }
        if (n > 1 && is_any_word(cells[1])) e->id = copy_text(word_name(cells[1]));
        // A none argument leaves its slot null, which disarm shows as none.
        for (int i = 0; i < 3 && i + 2 < n; ++i)
            if (cells[i + 2].type != TypeCode::None)
                e->args[i] = field_text(cells[i + 2], &e->arg_kinds[i]);
    } else if (spec.type != TypeCode::None) {
        e->args[0] = field_text(spec, &e->arg_kinds[0]);
    }
    clear_cell(out);
    out.type = TypeCode::Error;
    out.p.ptr.error = e;
}

void raise_error_value(const Value& error) {
    const ErrorRecord* e = error.p.ptr.error;
    // A null record or a null id falls back to the id error.
    const char* id = e && e->id ? e->id : "error";
    const char* arg1 = e ? e->args[0] : nullptr;
    const char* arg2 = e ? e->args[1] : nullptr;
    // raise_error clears the record, so set it back before throwing.
    try {
        // Running raise_error fills g_error's id and arguments and prints any trace; the temporary
        // scope makes it throw here instead of ending the process.
        TrapScope keep_going;  // raise_error must throw here rather than end the process
        raise_error(id, arg1, arg2);
    } catch (const ScriptError&) {
    }
    // The record is set back after raise_error cleared it, so try gives this very error value
    // rather than a rebuilt one.
    g_error.record = const_cast<ErrorRecord*>(e);
    // From here the error goes on as raise_error would: to the nearest trap, or out of the process
    // with status 1.
    if (g_trap_depth > 0) throw ScriptError{};
    std::fflush(stdout);
    std::fputs(script_error_line().c_str(), stderr);
    throw QuitSignal{1};
}
