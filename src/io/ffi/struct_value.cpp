// struct! values: a data buffer laid out from a spec of named, typed fields, packed one
// after another with no padding, and the conversions between fields and values. Reads
// and writes never leave the field's own bytes; string and struct-address fields keep
// what they point at alive in a side slot, and reading them answers from that slot, never
// by following the address in the buffer.
#include <cmath>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/symbols.h"
#include "io/ffi/external.h"
#include "text/mold.h"

namespace {

struct TypeSpelling {
    const char* name;
    ExternalClass cls;
};

constexpr TypeSpelling kTypeSpellings[] = {
    {"integer!", ExternalClass::Integer}, {"integer", ExternalClass::Integer},
    {"int", ExternalClass::Integer},      {"long", ExternalClass::Integer},
    {"int32", ExternalClass::Integer},    {"word", ExternalClass::Integer},
    {"char!", ExternalClass::Char},       {"char", ExternalClass::Char},
    {"byte", ExternalClass::Char},        {"int8", ExternalClass::Char},
    {"logic!", ExternalClass::Logic},     {"logic", ExternalClass::Logic},
    {"bool", ExternalClass::Logic},       {"boolean", ExternalClass::Logic},
    {"string!", ExternalClass::String},   {"string", ExternalClass::String},
    {"file!", ExternalClass::String},     {"c-string", ExternalClass::String},
    {"decimal!", ExternalClass::Decimal}, {"decimal", ExternalClass::Decimal},
    {"float", ExternalClass::Decimal},    {"double", ExternalClass::Decimal},
    {"pair!", ExternalClass::Pair},       {"pair", ExternalClass::Pair},
    {"struct!", ExternalClass::Struct},   {"struct", ExternalClass::Struct},
};

// Addresses take eight bytes.
constexpr uint32_t kAddressSize = sizeof(void*);
// Larger layouts are refused rather than allocated.
constexpr uint64_t kMaxStructSize = uint64_t{1} << 30;

// What the first element of a type block says: its spelling (empty when it has none) and
// the nested spec block that may follow a struct type.
struct TypeInfo {
    std::string spelling;
    ExternalClass cls = ExternalClass::None;
    const Value* nested = nullptr;
};

TypeInfo read_type_block(const Value& block) {
    TypeInfo info;
    info.spelling = type_spelling(block);
    info.cls = classify_type_name(info.spelling);
    if (info.cls == ExternalClass::Struct) info.nested = nested_spec(block);
    return info;
}

// Calls fn(name word, type block) for each field of a spec: a word or lit-word directly
// followed by a block. Everything else in the spec is skipped.
template <typename Fn>
void for_each_spec_field(const Value& spec, Fn&& fn) {
    int64_t n = length_from_index(spec);
    const Value* cells = cells_at_index(spec);
    for (int64_t i = 0; i + 1 < n; ++i) {
        bool named = cells[i].type == TypeCode::Word || cells[i].type == TypeCode::LitWord;
        if (named && cells[i + 1].type == TypeCode::Block) {
            fn(cells[i], cells[i + 1]);
            ++i;
        }
    }
}

uint64_t layout_size(const Value& spec);

// A field's size. A nested layout takes the room its own fields take, laid out by the
// same rules.
uint64_t field_size(const TypeInfo& type) {
    switch (type.cls) {
        case ExternalClass::Char:
            return 1;
        case ExternalClass::String:
            return kAddressSize;
        case ExternalClass::Decimal:
        case ExternalClass::Pair:
            return 8;
        case ExternalClass::Struct:
            return type.nested ? layout_size(*type.nested) : kAddressSize;
        default:
            return 4;
    }
}

uint64_t layout_size(const Value& spec) {
    check_stack();  // a spec block may contain itself
    uint64_t total = 0;
    for_each_spec_field(spec, [&](const Value&, const Value& type_block) {
        total += field_size(read_type_block(type_block));
        if (total > kMaxStructSize) raise_error("invalid-arg", "struct!");
    });
    return total;
}

FieldKind kind_of(const TypeInfo& type) {
    switch (type.cls) {
        case ExternalClass::Char:
            return FieldKind::Char;
        case ExternalClass::Logic:
            return FieldKind::Logic;
        case ExternalClass::String:
            return FieldKind::String;
        case ExternalClass::Decimal:
            return FieldKind::Decimal;
        case ExternalClass::Pair:
            return FieldKind::Pair;
        case ExternalClass::Struct:
            return type.nested ? FieldKind::Nested : FieldKind::StructAddress;
        default:
            return FieldKind::Integer;
    }
}

const char* private_text(std::string_view text) {
    char* copy = static_cast<char*>(gc_alloc_atomic(text.size() + 1));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
    return copy;
}

// The low 32 bits of a decimal truncated toward zero; values past the 64-bit range
// saturate first, and NaN counts as 0.
uint32_t truncated_low32(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return static_cast<uint32_t>(INT64_MAX);
    if (d <= -9.2233720368547758e18) return static_cast<uint32_t>(INT64_MIN);
    return static_cast<uint32_t>(static_cast<int64_t>(d));
}

}  // namespace

uint32_t integer_word(const Value& v) {
    switch (v.type) {
        case TypeCode::Logic:
        case TypeCode::Integer:
        case TypeCode::Char:
            return static_cast<uint32_t>(v.p.i);
        case TypeCode::Decimal:
            return truncated_low32(v.p.d);
        default:
            return 0;
    }
}

std::string type_spelling(const Value& type_block) {
    if (length_from_index(type_block) == 0) return "";
    const Value& first = cells_at_index(type_block)[0];
    switch (first.type) {
        case TypeCode::Word:
        case TypeCode::LitWord:
            return word_name(first);
        case TypeCode::String:
            return std::string(text_from_index(first));
        case TypeCode::Datatype:
            return type_name(datatype_code(first));
        case TypeCode::Struct:
            return "struct!";
        default:
            return "";
    }
}

const Value* nested_spec(const Value& type_block) {
    int64_t n = length_from_index(type_block);
    const Value* cells = cells_at_index(type_block);
    for (int64_t i = 1; i < n; ++i)
        if (cells[i].type == TypeCode::Block) return &cells[i];
    return nullptr;
}

namespace {

void put32(uint8_t* at, uint32_t word) {
    std::memcpy(at, &word, 4);
}
int32_t get32(const uint8_t* at) {
    int32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

StructRecord* record_of(const Value& structure) {
    return structure.p.ptr.structure;
}

int find_field(const StructRecord* r, const Value& word) {
    uint32_t fold = fold_of(word);
    for (int i = 0; i < r->count; ++i)
        if (fold_of_symbol(r->fields[i].name) == fold) return i;
    return -1;
}

[[noreturn]] void no_such_field(const Value& word) {
    raise_error("no-field", is_any_word(word) ? word_name(word) : "?");
}

// The text a string field gets: a text value's characters from its position, the formed
// text of anything else.
std::string field_text(const Value& v) {
    if (is_text(v)) return std::string(text_from_index(v));
    return mold_to_text(v, MoldMode::Form);
}

void write_field(StructRecord* r, int i, const Value& v) {
    const StructField& field = r->fields[i];
    uint8_t* at = r->data + field.offset;
    switch (field.kind) {
        case FieldKind::Integer:
            put32(at, integer_word(v));
            return;
        case FieldKind::Nested: {
            // The integer goes into the first bytes of the nested layout, as many as it has.
            uint32_t word = integer_word(v);
            std::memcpy(at, &word, field.size < 4 ? field.size : 4);
            return;
        }
        case FieldKind::Char:
            *at = v.type == TypeCode::Char || v.type == TypeCode::Integer
                      ? static_cast<uint8_t>(v.p.i & 0xFF)
                      : 0;
            return;
        case FieldKind::Logic:
            put32(at, is_true(v) ? 1 : 0);
            return;
        case FieldKind::Decimal: {
            double d = v.type == TypeCode::Decimal   ? v.p.d
                       : v.type == TypeCode::Integer ? static_cast<double>(v.p.i)
                                                     : 0.0;
            std::memcpy(at, &d, 8);
            return;
        }
        case FieldKind::Pair: {
            bool pair = v.type == TypeCode::Pair;
            put32(at, pair ? static_cast<uint32_t>(v.p.xy[0]) : 0);
            put32(at + 4, pair ? static_cast<uint32_t>(v.p.xy[1]) : 0);
            return;
        }
        case FieldKind::String: {
            const char* text = nullptr;
            if (is_none(v)) {
                make_none(r->sides[i]);
            } else {
                make_string(r->sides[i], field_text(v));
                text = reinterpret_cast<const char*>(series_of(r->sides[i])->data.bytes);
            }
            std::memcpy(at, &text, sizeof text);
            return;
        }
        case FieldKind::StructAddress:
            if (v.type != TypeCode::Struct) return;
            r->sides[i] = v;
            std::memcpy(at, &record_of(v)->data, sizeof(void*));
            return;
    }
}

void read_field(Value& out, const StructRecord* r, int i) {
    const StructField& field = r->fields[i];
    const uint8_t* at = r->data + field.offset;
    switch (field.kind) {
        case FieldKind::Integer:
            make_integer(out, get32(at));
            return;
        case FieldKind::Nested: {
            uint32_t word = 0;
            std::memcpy(&word, at, field.size < 4 ? field.size : 4);
            make_integer(out, field.size < 4 ? static_cast<int64_t>(word)
                                             : static_cast<int64_t>(static_cast<int32_t>(word)));
            return;
        }
        case FieldKind::Char:
            make_char(out, *at);
            return;
        case FieldKind::Logic:
            make_logic(out, get32(at) != 0);
            return;
        case FieldKind::Decimal: {
            double d;
            std::memcpy(&d, at, 8);
            make_decimal(out, d);
            return;
        }
        case FieldKind::Pair:
            make_pair(out, get32(at), get32(at + 4));
            return;
        case FieldKind::String:
            if (is_none(r->sides[i]))
                make_none(out);
            else
                make_string(out, text_from_index(r->sides[i]));
            return;
        case FieldKind::StructAddress:
            out = r->sides[i];  // none until a struct was stored
            return;
    }
}

}  // namespace

ExternalClass classify_type_name(std::string_view name) {
    for (const TypeSpelling& t : kTypeSpellings)
        if (equal_fold(name, t.name)) return t.cls;
    return ExternalClass::None;
}

void make_struct_value(Value& out, const Value& spec, const Value& values) {
    if (spec.type != TypeCode::Block) raise_error("invalid-arg", "struct!");
    layout_size(spec);  // raises for a layout too large or a spec that contains itself
    int count = 0;
    for_each_spec_field(spec, [&](const Value&, const Value&) { ++count; });

    // A library may keep the address of a struct it was given, and read the texts and
    // structs that the struct's fields point at, long after the call. So a struct lives
    // as long as the process: its record (which keeps those texts and structs alive
    // through the side slots) and its buffer are never collected.
    StructRecord* r = static_cast<StructRecord*>(GC_MALLOC_UNCOLLECTABLE(sizeof(StructRecord)));
    r->fields = gc_new_array<StructField>(count);
    r->sides = gc_new_array<Value>(count);  // all none
    uint64_t offset = 0;
    for_each_spec_field(spec, [&](const Value& name, const Value& type_block) {
        TypeInfo type = read_type_block(type_block);
        StructField& field = r->fields[r->count++];
        field.name = symbol_of(name);
        field.type_text = private_text(type.spelling.empty() ? "integer!" : type.spelling);
        field.kind = kind_of(type);
        field.offset = static_cast<uint32_t>(offset);
        field.size = static_cast<uint32_t>(field_size(type));
        offset += field.size;
    });
    r->size = static_cast<uint32_t>(offset);
    r->data = static_cast<uint8_t*>(GC_MALLOC_ATOMIC_UNCOLLECTABLE(r->size ? r->size : 1));
    std::memset(r->data, 0, r->size ? r->size : 1);

    if (values.type == TypeCode::Block) {
        int64_t n = length_from_index(values);
        const Value* cells = cells_at_index(values);
        for (int i = 0; i < r->count && i < n; ++i) write_field(r, i, cells[i]);
    } else if (values.type == TypeCode::Binary && length_from_index(values) == r->size) {
        std::memcpy(r->data, bytes_at_index(values), r->size);
    }
    clear_cell(out);
    out.type = TypeCode::Struct;
    out.p.ptr.structure = r;
}

void struct_field_get(Value& out, const Value& structure, const Value& word) {
    const StructRecord* r = record_of(structure);
    int i = is_any_word(word) ? find_field(r, word) : -1;
    if (i < 0) no_such_field(word);
    read_field(out, r, i);
}

void struct_field_set(const Value& structure, const Value& word, const Value& value) {
    StructRecord* r = record_of(structure);
    int i = is_any_word(word) ? find_field(r, word) : -1;
    if (i < 0) no_such_field(word);
    write_field(r, i, value);
}

bool struct_element(Value& out, const Value& structure, int64_t n) {
    const StructRecord* r = record_of(structure);
    if (n == 1 || n == 2) {
        Value block;
        make_block(block, r->count);
        for (int i = 0; i < r->count; ++i) {
            Value cell;
            if (n == 1)
                make_word_sym(cell, TypeCode::Word, r->fields[i].name);
            else
                read_field(cell, r, i);
            append_cell(series_of(block), cell);
        }
        out = block;
        return true;
    }
    if (n == 3) {
        make_binary(out, r->data, r->size);
        return true;
    }
    return false;
}

void mold_struct(Series* out, const Value& structure) {
    StructRecord* r = record_of(structure);
    if (r->molding) {  // reached again through an address field
        append_text(out, "make struct! [...]");
        return;
    }
    append_text(out, "make struct! [");
    for (int i = 0; i < r->count; ++i) {
        if (i) append_text(out, " ");
        append_text(out, symbol_name(r->fields[i].name));
        append_text(out, " [");
        append_text(out, r->fields[i].type_text);
        append_text(out, "]");
    }
    append_text(out, "] [");
    r->molding = true;
    try {
        for (int i = 0; i < r->count; ++i) {
            if (i) append_text(out, " ");
            Value v;
            read_field(v, r, i);
            mold_value(out, v, MoldMode::Mold);
        }
    } catch (...) {
        r->molding = false;
        throw;
    }
    r->molding = false;
    append_text(out, "]");
}
