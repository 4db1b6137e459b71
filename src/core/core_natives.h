// Handlers of the natives implemented in core/, as the native table refers to them.
#pragma once

#include <cstdint>

#include "core/value.h"

// Errors and non-local exits.
void native_try(Value& result, Value* args, int count);
// Runs its argument as a block or single expression, like try, but gives none instead of an error
// value when a script error or an allocation failure escapes; any other exception passes through.
void native_attempt(Value& result, Value* args, int count);
// Turns an error! value into an object with code, type, id, arg1 to arg3, near and where fields; a
// value of any other type is given back as it is.
void native_disarm(Value& result, Value* args, int count);
// Raises g_catch_depth while the body runs; a throw inside ends the body, its value becomes the
// result and g_current is set back to what it was on entry.
void native_catch(Value& result, Value* args, int count);
// With no catch active, an error! value is raised as that error and any other value raises
// no-catch, so a throw outside catch never unwinds silently.
void native_throw(Value& result, Value* args, int count);
// Sets g_stop to Break and gives none; it does not unwind by itself, so the evaluator and the
// natives that test g_stop must notice the flag and stop.
void native_break(Value& result, Value* args, int count);
// Stores its argument in g_return_slot before setting g_stop to Return, so the value is in place
// when the caller sees the flag.
void native_return(Value& result, Value* args, int count);
// Like return, but with none in g_return_slot.
void native_exit(Value& result, Value* args, int count);

// Function values.
void native_func(Value& result, Value* args, int count);
void native_does(Value& result, Value* args, int count);
void native_native(Value& result, Value* args, int count);
void native_action(Value& result, Value* args, int count);
void native_op(Value& result, Value* args, int count);
void native_routine(Value& result, Value* args, int count);
void native_infix(Value& result, Value* args, int count);
void native_apply(Value& result, Value* args, int count);

// ---- conditionals, evaluation and loops (control_natives.cpp, loop_natives.cpp) ----
void native_if(Value& result, Value* args, int count);
void native_either(Value& result, Value* args, int count);
void native_unless(Value& result, Value* args, int count);
// Evaluates the block's expressions from its index; the first one that is not true makes the
// result none, otherwise the last value stands. A non-block argument is given back as it is, and a
// signalled stop ends the walk early.
void native_all(Value& result, Value* args, int count);
// Gives the first true value among the block's expressions; a stop signal or the end of the block
// ends the search without writing that value.
void native_any(Value& result, Value* args, int count);
// Reads condition and branch pairs from the block's first cell, whatever its index; /all keeps
// going after a match, and a last condition with no branch gives the condition itself.
void native_case(Value& result, Value* args, int count);
// Scans cells from the block's head; the first non-block cell that equals the value, or a word
// naming the same datatype, arms the next block or paren, and without a match the /default branch
// is used.
void native_switch(Value& result, Value* args, int count);
void native_reduce(Value& result, Value* args, int count);
// Scans a string into a block and runs it, runs a file through do_file, calls a function value
// with every argument none, and gives any other value back unchanged.
void native_do(Value& result, Value* args, int count);
void native_while(Value& result, Value* args, int count);
// The iteration limit every loop honours (T2_LOOP_LIMIT; 0 when there is none).
int64_t loop_limit();
void native_until(Value& result, Value* args, int count);
void native_loop(Value& result, Value* args, int count);
void native_repeat(Value& result, Value* args, int count);
void native_foreach(Value& result, Value* args, int count);
void native_forall(Value& result, Value* args, int count);
void native_forskip(Value& result, Value* args, int count);
void native_for(Value& result, Value* args, int count);
void native_forever(Value& result, Value* args, int count);

// ---- words and contexts (word_natives.cpp) ----
void native_get(Value& result, Value* args, int count);
void native_set(Value& result, Value* args, int count);
void native_unset(Value& result, Value* args, int count);
void native_value_q(Value& result, Value* args, int count);
void native_in(Value& result, Value* args, int count);
void native_bind(Value& result, Value* args, int count);
void native_use(Value& result, Value* args, int count);
void native_words_of(Value& result, Value* args, int count);
void native_values_of(Value& result, Value* args, int count);
void native_body_of(Value& result, Value* args, int count);
void native_spec_of(Value& result, Value* args, int count);

// ---- datatypes and type tests (type_natives.cpp) ----
void native_type_q(Value& result, Value* args, int count);
void native_none_q(Value& result, Value* args, int count);
void native_unset_q(Value& result, Value* args, int count);
void native_logic_q(Value& result, Value* args, int count);
void native_integer_q(Value& result, Value* args, int count);
void native_decimal_q(Value& result, Value* args, int count);
void native_char_q(Value& result, Value* args, int count);
void native_tuple_q(Value& result, Value* args, int count);
void native_pair_q(Value& result, Value* args, int count);
void native_string_q(Value& result, Value* args, int count);
void native_binary_q(Value& result, Value* args, int count);
void native_block_q(Value& result, Value* args, int count);
void native_word_q(Value& result, Value* args, int count);
void native_set_word_q(Value& result, Value* args, int count);
void native_get_word_q(Value& result, Value* args, int count);
void native_lit_word_q(Value& result, Value* args, int count);
void native_refinement_q(Value& result, Value* args, int count);
void native_path_q(Value& result, Value* args, int count);
void native_file_q(Value& result, Value* args, int count);
void native_url_q(Value& result, Value* args, int count);
void native_email_q(Value& result, Value* args, int count);
void native_issue_q(Value& result, Value* args, int count);
void native_tag_q(Value& result, Value* args, int count);
void native_object_q(Value& result, Value* args, int count);
void native_native_q(Value& result, Value* args, int count);
void native_datatype_q(Value& result, Value* args, int count);
void native_error_q(Value& result, Value* args, int count);
void native_time_q(Value& result, Value* args, int count);
void native_date_q(Value& result, Value* args, int count);
void native_money_q(Value& result, Value* args, int count);
void native_image_q(Value& result, Value* args, int count);
void native_vector_q(Value& result, Value* args, int count);
void native_bitset_q(Value& result, Value* args, int count);
void native_set_path_q(Value& result, Value* args, int count);
void native_get_path_q(Value& result, Value* args, int count);
void native_lit_path_q(Value& result, Value* args, int count);
void native_number_q(Value& result, Value* args, int count);
void native_function_q(Value& result, Value* args, int count);
void native_any_function_q(Value& result, Value* args, int count);
void native_any_word_q(Value& result, Value* args, int count);
void native_any_path_q(Value& result, Value* args, int count);
void native_any_block_q(Value& result, Value* args, int count);
void native_any_string_q(Value& result, Value* args, int count);
void native_series_q(Value& result, Value* args, int count);
void native_symbol_q(Value& result, Value* args, int count);
void native_hash_q(Value& result, Value* args, int count);
void native_list_q(Value& result, Value* args, int count);
void native_op_q(Value& result, Value* args, int count);
void native_port_q(Value& result, Value* args, int count);

// ---- natives that do no work (inert_natives.cpp) ----
void native_inert_none(Value& result, Value* args, int count);
void native_inert_identity(Value& result, Value* args, int count);
void native_inert_true(Value& result, Value* args, int count);
void native_inert_false(Value& result, Value* args, int count);
void native_error(Value& result, Value* args, int count);

void native_make(Value& result, Value* args, int count);
void native_construct(Value& result, Value* args, int count);
void native_with(Value& result, Value* args, int count);
