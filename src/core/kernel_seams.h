// The few entries of other subsystems that the kernel (evaluator, paths, contexts, calls,
// errors) calls. They are declared here, and only here, so that kernel files include
// nothing outside core/; each is defined in its own subsystem, whose header includes this
// one. Everything else reaches the kernel through the native table or the datatype hooks
// (datatype_hooks.h).
#pragma once

#include <string>
#include <string_view>

#include "core/value.h"

struct FunctionRecord;
struct ScanReport;

// text/mold.cpp: the text of a value, for error messages and traces.
enum class MoldMode { Mold, Form };
std::string mold_to_text(const Value& v, MoldMode mode = MoldMode::Form);

// text/scanner.cpp: a text to a block of values (never fails; see text/scanner.h).
void scan_text(Value& out, std::string_view text, Value* header = nullptr,
               ScanReport* report = nullptr);

// scalar/compare.cpp: equality as `equal?` (or `strict-equal?`) decides it.
bool values_equal(const Value& a, const Value& b, bool strict);

// io/ffi/routine.cpp: calls a routine! with the argument cells a call collected.
void call_routine(Value& result, FunctionRecord* f, Value* args, int count);
