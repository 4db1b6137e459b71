// The struct!, routine! and library! datatypes where the generic natives meet them: make,
// their molded forms, and struct fields in paths, registered as their datatype hooks.
#include "core/datatype_hooks.h"
#include "core/path_eval.h"
#include "core/series.h"
#include "io/ffi/external.h"
#include "io/io_natives.h"

namespace {

const Value& arg_or_none(const Value* args, int count, int i) {
    static const Value none{};
    return i < count ? args[i] : none;
}

void make_struct_hook(Value& out, const Value& spec, const Value* args, int count) {
    make_struct_value(out, spec, arg_or_none(args, count, 2));
}

void mold_struct_hook(Series* out, const Value& v, bool) {
    mold_struct(out, v);
}

// A field by name; a field holding a struct's address leads on to that struct's fields.
void struct_path_get(Value& current, const Value& segment) {
    if (!is_any_word(segment)) raise_invalid_path(segment);
    struct_field_get(current, Value(current), segment);
}

void struct_path_set(Value& current, Value*, const Value& segment, const Value& value) {
    if (!is_any_word(segment)) raise_invalid_path(segment);
    struct_field_set(current, segment, value);
}

void make_routine_hook(Value& out, const Value& spec, const Value* args, int count) {
    make_routine_value(out, spec, arg_or_none(args, count, 2), arg_or_none(args, count, 3));
}

void mold_routine(Series* out, const Value&, bool) {
    append_text(out, "routine");
}

void mold_library(Series* out, const Value&, bool) {
    append_text(out, "library");
}

}  // namespace

void register_external_datatypes() {
    DatatypeHooks structure;
    structure.make = make_struct_hook;
    structure.mold = mold_struct_hook;
    structure.path_get = struct_path_get;
    structure.path_set = struct_path_set;
    structure.path_walks_fields = true;
    register_datatype_hooks(TypeCode::Struct, structure);

    DatatypeHooks routine;
    routine.make = make_routine_hook;
    routine.mold = mold_routine;
    register_datatype_hooks(TypeCode::Routine, routine);

    DatatypeHooks library;
    library.mold = mold_library;
    register_datatype_hooks(TypeCode::Library, library);
}
