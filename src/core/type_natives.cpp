// type? and the type tests. The tests look at the datatype code only, except op? (the
// record's infix flag) and the port tests (an object marked as a port by its __port field).
#include "core/call.h"
#include "core/context.h"
#include "core/core_natives.h"
#include "core/symbols.h"

namespace {

// A port is an object whose own __port field holds logic true.
bool is_port(const Value& v) {
    if (v.type != TypeCode::Object || !v.p.ptr.context) return false;
    static const uint32_t port_field = intern("__port");
    const Value* marker = find_slot(v.p.ptr.context, port_field);
    return marker && marker->type == TypeCode::Logic && marker->p.i != 0;
}

void answer(Value& result, bool flag) {
    make_logic(result, flag);
}

bool is_code(const Value& v, TypeCode t) {
    return v.type == t;
}

}  // namespace

void native_type_q(Value& result, Value* args, int) {
    make_datatype(result, is_port(args[0]) ? TypeCode::Port : args[0].type);
}

#define SINGLE_CODE_TEST(handler, code)             \
    void handler(Value& result, Value* args, int) { \
        answer(result, is_code(args[0], code));     \
    }

SINGLE_CODE_TEST(native_none_q, TypeCode::None)
SINGLE_CODE_TEST(native_unset_q, TypeCode::Unset)
SINGLE_CODE_TEST(native_logic_q, TypeCode::Logic)
SINGLE_CODE_TEST(native_integer_q, TypeCode::Integer)
SINGLE_CODE_TEST(native_decimal_q, TypeCode::Decimal)
SINGLE_CODE_TEST(native_char_q, TypeCode::Char)
SINGLE_CODE_TEST(native_tuple_q, TypeCode::Tuple)
SINGLE_CODE_TEST(native_pair_q, TypeCode::Pair)
SINGLE_CODE_TEST(native_string_q, TypeCode::String)
SINGLE_CODE_TEST(native_binary_q, TypeCode::Binary)
SINGLE_CODE_TEST(native_block_q, TypeCode::Block)
SINGLE_CODE_TEST(native_word_q, TypeCode::Word)
SINGLE_CODE_TEST(native_set_word_q, TypeCode::SetWord)
SINGLE_CODE_TEST(native_get_word_q, TypeCode::GetWord)
SINGLE_CODE_TEST(native_lit_word_q, TypeCode::LitWord)
SINGLE_CODE_TEST(native_refinement_q, TypeCode::Refinement)
SINGLE_CODE_TEST(native_path_q, TypeCode::Path)
SINGLE_CODE_TEST(native_file_q, TypeCode::File)
SINGLE_CODE_TEST(native_url_q, TypeCode::Url)
SINGLE_CODE_TEST(native_email_q, TypeCode::Email)
SINGLE_CODE_TEST(native_issue_q, TypeCode::Issue)
SINGLE_CODE_TEST(native_tag_q, TypeCode::Tag)
SINGLE_CODE_TEST(native_object_q, TypeCode::Object)
SINGLE_CODE_TEST(native_native_q, TypeCode::Native)
SINGLE_CODE_TEST(native_datatype_q, TypeCode::Datatype)
SINGLE_CODE_TEST(native_error_q, TypeCode::Error)
SINGLE_CODE_TEST(native_time_q, TypeCode::Time)
SINGLE_CODE_TEST(native_date_q, TypeCode::Date)
SINGLE_CODE_TEST(native_money_q, TypeCode::Money)
SINGLE_CODE_TEST(native_image_q, TypeCode::Image)
SINGLE_CODE_TEST(native_vector_q, TypeCode::Vector)
SINGLE_CODE_TEST(native_bitset_q, TypeCode::Bitset)
SINGLE_CODE_TEST(native_set_path_q, TypeCode::SetPath)
SINGLE_CODE_TEST(native_get_path_q, TypeCode::GetPath)
SINGLE_CODE_TEST(native_lit_path_q, TypeCode::LitPath)
// symbol!, hash! and list! stand for word! and block!.
SINGLE_CODE_TEST(native_symbol_q, TypeCode::Word)
SINGLE_CODE_TEST(native_hash_q, TypeCode::Block)
SINGLE_CODE_TEST(native_list_q, TypeCode::Block)

#undef SINGLE_CODE_TEST

// Numbers are integers and decimals; money is not a number here.
void native_number_q(Value& result, Value* args, int) {
    TypeCode t = args[0].type;
    answer(result, t == TypeCode::Integer || t == TypeCode::Decimal);
}

// Natives count as functions; routines do not.
void native_function_q(Value& result, Value* args, int) {
    TypeCode t = args[0].type;
    answer(result, t == TypeCode::Function || t == TypeCode::Native);
}

void native_any_function_q(Value& result, Value* args, int) {
    answer(result, is_callable(args[0]));
}

void native_any_word_q(Value& result, Value* args, int) {
    answer(result, is_any_word(args[0]));
}

void native_any_path_q(Value& result, Value* args, int) {
    answer(result, is_path_type(args[0].type));
}

// Paths are not blocks for this test.
void native_any_block_q(Value& result, Value* args, int) {
    TypeCode t = args[0].type;
    answer(result, t == TypeCode::Block || t == TypeCode::Paren);
}

void native_any_string_q(Value& result, Value* args, int) {
    answer(result, is_text(args[0]));
}

// The kinds the navigation natives move through: the texts, binaries, blocks, parens
// and images. Paths and bitsets are not among them.
void native_series_q(Value& result, Value* args, int) {
    TypeCode t = args[0].type;
    answer(result, is_text_type(t) || t == TypeCode::Binary || t == TypeCode::Block ||
                       t == TypeCode::Paren || t == TypeCode::Image);
}

// The infix flag lives in the record an operator shares with its named native, so the
// named native answers true as well.
void native_op_q(Value& result, Value* args, int) {
    const Value& v = args[0];
    answer(result, v.type == TypeCode::Native && v.p.ptr.function && v.p.ptr.function->infix);
}

void native_port_q(Value& result, Value* args, int) {
    answer(result, is_port(args[0]));
}
