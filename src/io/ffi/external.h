// External library calls: library! values (loaded shared libraries), struct! values
// (blocks of memory with named, typed, packed fields) and routine! values (a library's
// function described by its parameter and return types, called like a native).
// Pointer-sized things (string and struct-address fields, pointer arguments) take 8
// bytes; integer fields and arguments keep 32 bits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/kernel_seams.h"
#include "core/series.h"
#include "core/value.h"

struct FunctionRecord;

// The class of a field, parameter or return type, from the first element of its type block.
enum class ExternalClass : uint8_t { None, Integer, Char, Logic, String, Decimal, Pair, Struct };

struct LibraryRecord {
    void* handle;      // null once freed
    const char* name;  // the text it was loaded by
};

// How a struct field is stored.
enum class FieldKind : uint8_t {
    Integer,        // 32-bit signed
    Char,           // one byte
    Logic,          // 32-bit flag
    String,         // address of a private NUL-terminated copy
    Decimal,        // IEEE double
    Pair,           // two 32-bit signed integers
    StructAddress,  // address of another struct's data
    Nested,         // a nested layout, read and written as an integer
};

struct StructField {
    uint32_t name;          // symbol id of the field's word
    const char* type_text;  // the type as given ("integer!" when none was)
    FieldKind kind;
    uint32_t offset;
    uint32_t size;
};

struct StructRecord {
    int32_t count;
    StructField* fields;
    // Per field: the private text of a string field (a string! that nothing else holds) or
    // the struct! a struct-address field refers to; none otherwise.
    Value* sides;
    uint8_t* data;
    uint32_t size;  // the sum of the field sizes (the buffer has at least one byte)
    bool molding;   // set while mold writes it, to cut cycles through address fields
};

constexpr int kMaxRoutineParameters = 16;

struct RoutineRecord {
    LibraryRecord* library;
    const char* name;
    void* address;
    int32_t count;
    ExternalClass parameters[kMaxRoutineParameters];
    ExternalClass result;
    Value result_template;  // a struct! that struct results are copied into, or none
    void* call_interface;   // prepared on the first call
};

// Classifies a type name: "int", "char!", "c-string", ... ignoring case; None when unknown.
ExternalClass classify_type_name(std::string_view name);
// The type name a type block gives by its first element: a word's or string's spelling, a
// datatype's name, "struct!" for a struct! value; empty when it gives none.
std::string type_spelling(const Value& type_block);
// The nested spec block that follows the first element of a struct type block, or null.
const Value* nested_spec(const Value& type_block);
// The 32-bit word that integer, logic and char fields and arguments take: a decimal
// truncated toward zero, a char's code, a logic's 0 or 1, an integer's low 32 bits;
// 0 for anything else.
uint32_t integer_word(const Value& v);

// load/library: loads the library named by a string! or file! (raises cannot-open).
void load_library(Value& out, const Value& name);
// free: unloads a library!; other values are left alone.
void free_external(const Value& v);

// make struct! spec values; make routine! spec library name.
void make_struct_value(Value& out, const Value& spec, const Value& values);
void make_routine_value(Value& out, const Value& spec, const Value& library, const Value& name);

// call_routine(result, f, args, count) is declared in core/kernel_seams.h.

// Field access by name (ignoring case): raises no-field for an unknown name.
void struct_field_get(Value& out, const Value& structure, const Value& word);
void struct_field_set(const Value& structure, const Value& word, const Value& value);
// first: the field names; second: the field values; third: a copy of the data. False for
// other ordinals.
bool struct_element(Value& out, const Value& structure, int64_t n);
// Appends "make struct! [name [type] ...] [value ...]".
void mold_struct(Series* out, const Value& structure);
