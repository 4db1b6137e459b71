// library! and routine! values: loading and freeing shared libraries, describing one of
// their functions from a spec, and calling it with the platform's C convention through
// libffi. libffi itself is opened on the first call, so start-up does not pay for it.
// Everything this side controls is checked before the call: a freed library, a text that
// is not NUL-terminated where the function reads it, a null string result.
#include <dlfcn.h>
#include <ffi.h>

#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/call.h"
#include "core/errors.h"
#include "core/shared_library.h"
#include "core/symbols.h"
#include "io/ffi/external.h"
#include "io/io_natives.h"
#include "text/mold.h"

namespace {

// The text of a name: a string's or file's characters from its position, the formed text
// of anything else.
std::string name_text(const Value& v) {
    if (v.type == TypeCode::String || v.type == TypeCode::File)
        return std::string(text_from_index(v));
    return mold_to_text(v, MoldMode::Form);
}

const char* private_text(const std::string& text) {
    char* copy = static_cast<char*>(gc_alloc_atomic(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void* open_library(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
    return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// ---- libffi, opened on first use -------------------------------------------------------

struct Ffi {
    decltype(&::ffi_prep_cif) prep_cif = nullptr;
    decltype(&::ffi_call) call = nullptr;
    ffi_type* sint32 = nullptr;
    ffi_type* pointer = nullptr;
    ffi_type* void_type = nullptr;
};

const Ffi* ffi() {
    static SharedLibrary library(TAVOK_LIBFFI_SONAME);
    static Ffi loaded;
    static bool ready = false;
    if (!ready) {
        Ffi f;
        bool found = library.load(f.prep_cif, "ffi_prep_cif") && library.load(f.call, "ffi_call");
        f.sint32 = library.function<ffi_type>("ffi_type_sint32");
        f.pointer = library.function<ffi_type>("ffi_type_pointer");
        f.void_type = library.function<ffi_type>("ffi_type_void");
        if (!found || !f.sint32 || !f.pointer || !f.void_type) return nullptr;
        loaded = f;
        ready = true;
    }
    return &loaded;
}

ffi_type* machine_type(const Ffi& f, ExternalClass cls) {
    switch (cls) {
        case ExternalClass::String:
        case ExternalClass::Struct:
            return f.pointer;
        default:
            return f.sint32;
    }
}

// The call interface of a routine, prepared once.
struct CallInterface {
    ffi_cif cif;
    ffi_type* types[kMaxRoutineParameters];
};

ffi_cif* call_interface(RoutineRecord* r) {
    if (r->call_interface) return &static_cast<CallInterface*>(r->call_interface)->cif;
    const Ffi* f = ffi();
    if (!f) raise_error("cannot-open", TAVOK_LIBFFI_SONAME);
    CallInterface* ci = gc_new<CallInterface>();
    for (int i = 0; i < r->count; ++i) ci->types[i] = machine_type(*f, r->parameters[i]);
    ffi_type* result =
        r->result == ExternalClass::None ? f->void_type : machine_type(*f, r->result);
    if (f->prep_cif(&ci->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(r->count), result,
                    ci->types) != FFI_OK)
        raise_error("invalid-arg", "routine!");
    r->call_interface = ci;
    return &ci->cif;
}

// ---- arguments and results ---------------------------------------------------------------

// The address of a NUL-terminated text for a string parameter. A text value whose series
// ends in its NUL is passed in place (the function may change it); anything else goes
// as a copy that lives for the call.
const char* text_argument(const Value& v) {
    if (is_none(v)) return "";
    if (is_text(v)) {
        Series* s = series_of(v);
        int64_t at = index_of(v) < s->length ? index_of(v) : s->length;
        if (s->kind == SeriesKind::Text && s->data.bytes[s->length] == 0) {
            note_edit(s, SeriesEdit::Reshape);  // the function may write into it
            return reinterpret_cast<const char*>(s->data.bytes + at);
        }
        return private_text(std::string(text_from_index(v)));
    }
    return private_text(mold_to_text(v, MoldMode::Form));
}

union Argument {
    int32_t integer;
    const void* address;
};

void set_argument(Argument& out, ExternalClass cls, const Value& v) {
    switch (cls) {
        case ExternalClass::Integer:
        case ExternalClass::Logic:
        case ExternalClass::Char:
            out.integer = static_cast<int32_t>(integer_word(v));
            return;
        case ExternalClass::String:
            out.address = text_argument(v);
            return;
        case ExternalClass::Struct:
            out.address = v.type == TypeCode::Struct ? v.p.ptr.structure->data : nullptr;
            return;
        case ExternalClass::Decimal:
            raise_error("invalid-arg", "decimal!");
        default:
            out.integer = 0;
            return;
    }
}

void convert_result(Value& out, const RoutineRecord* r, ffi_arg raw) {
    int32_t word = static_cast<int32_t>(static_cast<uint32_t>(raw));
    const void* address = reinterpret_cast<const void*>(static_cast<uintptr_t>(raw));
    switch (r->result) {
        case ExternalClass::None:
            make_unset(out);
            return;
        case ExternalClass::Char:
            make_char(out, static_cast<uint8_t>(word & 0xFF));
            return;
        case ExternalClass::Logic:
            make_logic(out, word != 0);
            return;
        case ExternalClass::String:
            if (address)
                make_string(out, static_cast<const char*>(address));
            else
                make_none(out);
            return;
        case ExternalClass::Struct: {
            if (!address || r->result_template.type != TypeCode::Struct) {
                make_none(out);
                return;
            }
            StructRecord* t = r->result_template.p.ptr.structure;
            std::memcpy(t->data, address, t->size);
            out = r->result_template;
            return;
        }
        default:
            make_integer(out, word);
            return;
    }
}

}  // namespace

void load_library(Value& out, const Value& name) {
    std::string text = name_text(name);
    void* handle = open_library(text);
    if (!handle && text.find('.') == std::string::npos) {
        handle = open_library("lib" + text + ".so");
        if (!handle) handle = open_library(text + ".so");
    }
    if (!handle) raise_error("cannot-open", text);
    LibraryRecord* r = gc_new<LibraryRecord>();
    r->handle = handle;
    r->name = private_text(text);
    clear_cell(out);
    out.type = TypeCode::Library;
    out.p.ptr.library = r;
}

// The record is shared by every copy of the value, so a second free finds it closed, and
// routines made from the library see that before they call.
void free_external(const Value& v) {
    if (v.type != TypeCode::Library) return;
    LibraryRecord* r = v.p.ptr.library;
    if (!r || !r->handle) return;
    ::dlclose(r->handle);
    r->handle = nullptr;
}

void make_routine_value(Value& out, const Value& spec, const Value& library, const Value& name) {
    if (library.type != TypeCode::Library) raise_error("invalid-arg", "library!");
    if (spec.type != TypeCode::Block) raise_error("invalid-arg", "routine!");
    std::string symbol = name_text(name);
    LibraryRecord* lib = library.p.ptr.library;
    void* address = nullptr;
    if (lib->handle && symbol.find('\0') == std::string::npos)
        address = ::dlsym(lib->handle, symbol.c_str());
    if (!address) raise_error("cannot-open", symbol);

    RoutineRecord* r = gc_new<RoutineRecord>();
    r->library = lib;
    r->name = private_text(symbol);
    r->address = address;
    r->result = ExternalClass::None;
    Value parameter_words;  // the argument list calls collect by
    make_block(parameter_words, 8);
    int64_t n = length_from_index(spec);
    const Value* cells = cells_at_index(spec);
    for (int64_t i = 0; i + 1 < n; ++i) {
        const Value& c = cells[i];
        const Value& type_block = cells[i + 1];
        if (type_block.type != TypeCode::Block) continue;
        ExternalClass cls = classify_type_name(type_spelling(type_block));
        if (c.type == TypeCode::Word || c.type == TypeCode::LitWord) {
            if (r->count < kMaxRoutineParameters) {
                r->parameters[r->count++] = cls;
                Value word;
                make_word_sym(word, TypeCode::Word, symbol_of(c));
                append_cell(series_of(parameter_words), word);
            }
            ++i;
        } else if (c.type == TypeCode::SetWord && equal_fold(word_name(c), "return")) {
            r->result = cls;
            make_none(r->result_template);
            if (cls == ExternalClass::Struct) {
                if (const Value* nested = nested_spec(type_block)) {
                    Value none;
                    make_struct_value(r->result_template, *nested, none);
                }
            }
            ++i;
        }
    }

    FunctionRecord* f = new_function_record();
    f->is_native = true;
    f->is_routine = true;
    f->routine = r;
    analyse_spec(f, parameter_words);
    f->spec = spec;
    clear_cell(out);
    out.type = TypeCode::Routine;
    out.p.ptr.function = f;
}

void call_routine(Value& result, FunctionRecord* f, Value* args, int count) {
    RoutineRecord* r = f->routine;
    if (!r->library->handle) raise_error("cannot-open", r->library->name);
    Argument values[kMaxRoutineParameters];
    void* pointers[kMaxRoutineParameters];
    for (int i = 0; i < r->count; ++i) {
        Value none;
        const Value& v = i < count && !is_unset(args[i]) ? args[i] : none;
        set_argument(values[i], r->parameters[i], v);
        pointers[i] = &values[i];
    }
    ffi_cif* cif = call_interface(r);
    ffi_arg raw = 0;
    ffi()->call(cif, reinterpret_cast<void (*)()>(r->address), &raw, pointers);
    convert_result(result, r, raw);
}

// free: unloads a library!; anything else is left as it is.
void native_free(Value& result, Value* args, int) {
    free_external(args[0]);
    make_none(result);
}
