// Errors and non-local exits. `raise_error` records the error and throws ScriptError to the
// innermost trap point; `throw` throws a ThrowSignal to the innermost `catch`. `break`,
// `return` and `exit` only set the stop signal, which block evaluation checks.
#pragma once

#include <string>

#include "core/value.h"

// The last raised error. Texts are owned copies.
struct ErrorState {
    std::string id;
    std::string arg1;
    std::string arg2;
    bool has_arg1 = false;
    bool has_arg2 = false;
    std::string expected;  // datatype names set before expect-arg; cleared by try
    bool has_expected = false;
    ErrorRecord* record = nullptr;  // the error value raised by a script, if it was one
};
extern ErrorState g_error;

// Thrown by raise_error; carries nothing, the details are in g_error.
struct ScriptError {};

// Thrown by `throw`; `catch` takes the value.
struct ThrowSignal {
    Value value;
};

// Thrown by quit and halt; the host ends the process with the code.
struct QuitSignal {
    int code;
};

enum class Stop : int { None = 0, Break = 1, Return = 2 };
extern Stop g_stop;
extern Value g_return_slot;

// Number of trap points currently active (try, attempt, the script and module runners).
// With none, raise_error prints the fallback line and ends the process.
extern int g_trap_depth;

[[noreturn]] void raise_error(const char* id, const char* arg1 = nullptr,
                              const char* arg2 = nullptr);
[[noreturn]] void raise_error(const char* id, std::string_view arg1);
// Records no-memory in g_error without throwing: for the trap points, when an allocation
// outside the collector (a C++ container) fails with std::bad_alloc.
void record_no_memory();
// Sets the expected-type list, then raises expect-arg with the native and argument names.
[[noreturn]] void raise_expect_arg(const char* native, const char* arg, const char* expected);

// error! payload.
struct ErrorRecord {
    int64_t code;
    const char* type;  // category text or null
    const char* id;
    const char* args[3];
    uint8_t arg_kinds[3];  // 0 absent, 1 lit-word, 2 string, 3 datatype-name list, 4 word
    Series* near;
};

// An error value made by a script: [category id arg1 arg2 arg3] (words, or texts for the
// arguments), or a text, which makes a user error with that message.
void make_error_from(Value& out, const Value& spec);
// Raises the error an error! value describes, so `try` gives that very value back.
[[noreturn]] void raise_error_value(const Value& error);

// Builds the error! value for the current g_error, as `try` gives it.
void error_value_from_state(Value& out, const Value& near_block);
void make_empty_error(Value& out);

// Saves and restores the current context, the trap depth and the catch chain depth around
// a trap point; restores them in its destructor, so both exits are covered.
struct TrapScope {
    TrapScope();
    ~TrapScope();
    Context* saved_context;
    int saved_catch_depth;
};

extern int g_catch_depth;

// Text of the error line printed by the script runner: "** Script error: id arg1 arg2".
std::string script_error_line();
