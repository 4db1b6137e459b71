// The native table: 329 rows in their fixed order, then the operator words.
// A row's name is the word scripts use; its spec is the argument list before the boot
// library gives the native a richer one. A null handler marks a native not built yet.
#include "core/native_table.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/call.h"
#include "core/context.h"
#include "core/core_natives.h"
#include "core/series.h"
#include "core/symbols.h"
#include "graphics/graphics_natives.h"
#include "host/host_natives.h"
#include "io/io_natives.h"
#include "natives/parse/parse_natives.h"
#include "natives/series/series_natives.h"
#include "natives/strings/strings_natives.h"
#include "scalar/scalar_natives.h"
#include "text/text_natives.h"
#include "view/view_natives.h"

// Holds the rows that define every native by name, argument spec and handler, plus a second small
// table of natives numbered after them and a table that maps operator symbols to native names. A
// native's row number is its identity: find_native_row turns a name into a row, native_entry turns
// a row back into its entry, and the function record built for each native stores that row.
// register_natives must run first. It builds one native per main-table row, binds it globally
// under its name, and then binds each operator symbol to the native it names. restore_native
// rebuilds a single native from its row, and native-built? reports whether a native's row has a
// handler.
const NativeEntry kNativeTable[] = {
    {"print", "value", native_print},
    {"prin", "value", native_prin},
    {"probe", "value", native_probe},
    {"add", "value1 value2", native_add},
    {"subtract", "value1 value2", native_subtract},
    {"multiply", "value1 value2", native_multiply},
    {"divide", "value1 value2", native_divide},
    {"remainder", "value1 value2", native_remainder},
    {"power", "number exponent", native_power},
    {"negate", "number", native_negate},
    {"absolute", "value", native_absolute},
    {"minimum", "value1 value2", native_minimum},
    {"maximum", "value1 value2", native_maximum},
    {"round", "n /even /down /half-down /floor /ceiling /half-ceiling /to scale", native_round},
    {"square-root", "value", native_square_root},
    {"exp", "value", native_exp},
    {"log-e", "value", native_log_e},
    {"log-10", "value", native_log_10},
    {"log-2", "value", native_log_2},
    {"sine", "value /radians", native_sine},
    {"cosine", "value /radians", native_cosine},
    {"tangent", "value /radians", native_tangent},
    {"random", "value /seed /secure /only", native_random},
    {"random/seed", "value", native_random_seed},
    {"even?", "number", native_even_q},
    {"odd?", "number", native_odd_q},
    {"zero?", "number", native_zero_q},
    {"positive?", "number", native_positive_q},
    {"negative?", "number", native_negative_q},
    {"equal?", "value1 value2", native_equal_q},
    {"not-equal?", "value1 value2", native_not_equal_q},
    {"lesser?", "value1 value2", native_lesser_q},
    {"greater?", "value1 value2", native_greater_q},
    {"lesser-or-equal?", "value1 value2", native_lesser_or_equal_q},
    {"greater-or-equal?", "value1 value2", native_greater_or_equal_q},
    {"same?", "value1 value2", native_same_q},
    {"strict-equal?", "value1 value2", native_strict_equal_q},
    {"strict-not-equal?", "value1 value2", native_strict_not_equal_q},
    {"not", "value", native_not},
    {"and~", "value1 value2", native_and},
    {"or~", "value1 value2", native_or},
    {"xor~", "value1 value2", native_xor},
    {"first", "value", native_first},
    {"second", "value", native_second},
    {"third", "value", native_third},
    {"fourth", "value", native_fourth},
    {"fifth", "value", native_fifth},
    {"last", "value", native_last},
    {"length?", "value", native_length_q},
    {"pick", "series index", native_pick},
    {"poke", "series index value", native_poke},
    {"head", "value", native_head},
    {"tail", "value", native_tail},
    {"next", "value", native_next},
    {"back", "value", native_back},
    {"skip", "series offset", native_skip},
    {"at", "series index", native_at},
    {"index?", "series /xy", native_index_q},
    {"head?", "value", native_head_q},
    {"tail?", "value", native_tail_q},
    {"append", "series value", native_append},
    {"insert", "series value /part range /only /dup count", native_insert},
    {"remove", "series /part range", native_remove},
    {"clear", "value", native_clear},
    {"copy", "value /part range /deep", native_copy},
    {"reverse", "value /part range", native_reverse},
    {"find",
     "series value /part range /only /case /any /with wild /skip size /match /tail /last /reverse",
     native_find},
    {"select", "series value /part range /only /case /any /with wild /skip size", native_select},
    {"sort", "series /case /skip size /compare comparator /part length /all /reverse", native_sort},
    {"unique", "set /case /skip size", native_unique},
    {"uppercase", "string /part range", native_uppercase},
    {"lowercase", "string /part range", native_lowercase},
    {"empty?", "value", native_empty_q},
    {"trim", "series /head /tail /auto /lines /all /with str", native_trim},
    {"split", "series delimiter", native_split},
    {"join", "block", native_join},
    {"replace", "target search replacement", native_replace},
    {"enbase", "value /base base", native_enbase},
    {"debase", "value /base base", native_debase},
    {"to-integer", "value", native_to_integer},
    {"to-decimal", "value", native_to_decimal},
    {"to-string", "value", native_to_string},
    {"to-block", "value", native_to_block},
    {"to-binary", "value", native_to_binary},
    {"to-char", "value", native_to_char},
    {"to-logic", "value", native_to_logic},
    {"to-word", "value", native_to_word},
    {"to-lit-word", "value", native_to_lit_word},
    {"to-set-word", "value", native_to_set_word},
    {"to-get-word", "value", native_to_get_word},
    {"to-refinement", "value", native_to_refinement},
    {"to-file", "value", native_to_file},
    {"to-tuple", "value", native_to_tuple},
    {"to-pair", "value", native_to_pair},
    {"to-hex", "value /size len", native_to_hex},
    {"size-text", "face", native_size_text},
    {"draw", "image commands", native_draw},
    {"local-request-file", "value", native_local_request_file},
    {"request-file", "/title title-line /file name /filter filt /keep /only /path /save",
     native_request_file},
    {"to-hash", "value", native_to_hash},
    {"to-list", "value", native_to_list},
    {"to-map", "value", native_to_map},
    {"to-typeset", "value", native_to_typeset},
    {"to-path", "value", native_to_path},
    {"to-set-path", "value", native_to_set_path},
    {"to-get-path", "value", native_to_get_path},
    {"to-lit-path", "value", native_to_lit_path},
    {"to-datatype", "value", native_to_datatype},
    {"to-date", "value", native_to_date},
    {"to-time", "value", native_to_time},
    {"to-money", "value", native_to_money},
    {"to-email", "value", native_to_email},
    {"to-url", "value", native_to_url},
    {"to-tag", "value", native_to_tag},
    {"to-issue", "value", native_to_issue},
    {"to-object", "value", native_to_object},
    {"to-paren", "value", native_to_paren},
    {"to-bitset", "value", native_to_bitset},
    {"type?", "value", native_type_q},
    {"integer?", "value", native_integer_q},
    {"decimal?", "value", native_decimal_q},
    {"number?", "value", native_number_q},
    {"string?", "value", native_string_q},
    {"block?", "value", native_block_q},
    {"word?", "value", native_word_q},
    {"object?", "value", native_object_q},
    {"function?", "value", native_function_q},
    {"none?", "value", native_none_q},
    {"logic?", "value", native_logic_q},
    {"char?", "value", native_char_q},
    {"pair?", "value", native_pair_q},
    {"tuple?", "value", native_tuple_q},
    {"binary?", "value", native_binary_q},
    {"file?", "value", native_file_q},
    {"error?", "value", native_error_q},
    {"datatype?", "value", native_datatype_q},
    {"native?", "value", native_native_q},
    {"op?", "value", native_op_q},
    {"any-string?", "value", native_any_string_q},
    {"any-block?", "value", native_any_block_q},
    {"any-function?", "value", native_any_function_q},
    {"series?", "value", native_series_q},
    {"image?", "value", native_image_q},
    {"set-word?", "value", native_set_word_q},
    {"get-word?", "value", native_get_word_q},
    {"lit-word?", "value", native_lit_word_q},
    {"refinement?", "value", native_refinement_q},
    {"url?", "value", native_url_q},
    {"email?", "value", native_email_q},
    {"path?", "value", native_path_q},
    {"set-path?", "value", native_set_path_q},
    {"get-path?", "value", native_get_path_q},
    {"lit-path?", "value", native_lit_path_q},
    {"issue?", "value", native_issue_q},
    {"tag?", "value", native_tag_q},
    {"time?", "value", native_time_q},
    {"date?", "value", native_date_q},
    {"money?", "value", native_money_q},
    {"vector?", "value", native_vector_q},
    {"bitset?", "value", native_bitset_q},
    {"unset?", "value", native_unset_q},
    {"hash?", "value", native_hash_q},
    {"list?", "value", native_list_q},
    {"symbol?", "value", native_symbol_q},
    {"any-word?", "value", native_any_word_q},
    {"any-path?", "value", native_any_path_q},
    {"event?", "value", native_inert_false},
    {"port?", "value", native_port_q},
    {"value?", "'word", native_value_q},
    {"any", "value", native_any},
    {"all", "value", native_all},
    {"do", "value", native_do},
    {"if", "condition block", native_if},
    {"either", "condition true-block false-block", native_either},
    {"unless", "condition block", native_unless},
    {"while", "cond-block body-block", native_while},
    {"until", "value", native_until},
    {"loop", "count block", native_loop},
    {"repeat", "'word value block", native_repeat},
    {"foreach", "'word data body", native_foreach},
    {"forall", "'word body", native_forall},
    {"forskip", "'word skip-num body", native_forskip},
    {"for", "'word start end bump body", native_for},
    {"forever", "value", native_forever},
    {"reduce", "value", native_reduce},
    {"compose", "value /deep /only", native_compose},
    {"attempt", "value", native_attempt},
    {"try", "value", native_try},
    {"disarm", "value", native_disarm},
    {"comment", "value", native_inert_none},
    {"quit", "value", native_quit},
    {"halt", "", native_halt},
    {"func", "spec body", native_func},
    {"native", "value", native_native},
    {"action", "value", native_action},
    {"op", "value", native_op},
    {"routine", "value", native_routine},
    {"does", "value", native_does},
    {"make", "type spec", native_make},
    {"get", "'word", native_get},
    {"set", "'word value", native_set},
    {"in", "object word", native_in},
    {"bind", "words context", native_bind},
    {"load", "source /header /next /library /markup /all /type kind /trap", native_load},
    {"mold", "value /only /all /flat", native_mold},
    {"form", "value", native_form},
    {"save", "where value /header header-data /bmp /png /all", native_save},
    {"read",
     "source /binary /string /direct /no-wait /lines /part size /with end-of-line /mode args "
     "/custom params /skip length",
     native_read},
    {"write",
     "destination value /binary /string /direct /append /no-wait /lines /part size "
     "/with end-of-line /allow access /mode args /custom params",
     native_write},
    {"exists?", "target", native_exists_q},
    {"size?", "target", native_size_q},
    {"dir?", "target", native_dir_q},
    {"make-dir", "path /deep", native_make_dir},
    {"clean-path", "target", native_clean_path},
    {"split-path", "target", native_split_path},
    {"dirize", "path", native_dirize},
    {"suffix?", "path", native_suffix_q},
    {"apply", "func block /only", native_apply},
    {"rename", "old new", native_rename},
    {"delete", "target", native_delete},
    {"now", "/year /month /day /date /time /zone /weekday /yearday /precise /utc", native_now},
    {"reform", "block", native_reform},
    {"rejoin", "block", native_rejoin},
    {"throw", "value", native_throw},
    {"error", "value", native_error},
    {"stats", "", native_inert_none},
    {"recycle", "", native_inert_none},
    {"wait", "value", native_wait},
    {"view", "spec /no-wait", native_view_none},
    {"unview", "/all /only face", native_unview},
    {"do-events", "", native_do_events},
    {"get-face", "face", native_get_face},
    {"set-face", "face value", native_set_face},
    {"alert", "value", native_alert},
    {"help", "'word", native_help},
    {"layout", "value", native_view_none},
    {"stylize", "value", nullptr},
    {"sixth", "value", native_sixth},
    {"seventh", "value", native_seventh},
    {"eighth", "value", native_eighth},
    {"ninth", "value", native_ninth},
    {"tenth", "value", native_tenth},
    {"complement", "value", native_complement},
    {"change", "series value /part range /only /dup count", native_change},
    {"as-string", "value", native_as_string},
    {"as-binary", "value", native_as_binary},
    {"unbind", "value", native_inert_identity},
    {"bound?", "value", native_inert_true},
    {"dehex", "value", native_dehex},
    {"union", "set1 set2 /case /skip size", native_union},
    {"intersect", "set1 set2 /case /skip size", native_intersect},
    {"difference", "set1 set2 /case /skip size", native_difference},
    {"exclude", "set1 set2 /case /skip size", native_exclude},
    {"minimum-of", "series /skip size /case", native_minimum_of},
    {"maximum-of", "series /skip size /case", native_maximum_of},
    {"new-line", "block value /all /skip size", native_new_line},
    {"new-line?", "value", native_new_line_q},
    {"shift", "data bits /left /logical /part length", native_shift},
    {"arccosine", "value /radians", native_arccosine},
    {"arcsine", "value /radians", native_arcsine},
    {"arctangent", "value /radians", native_arctangent},
    {"entab", "string /size number", native_entab},
    {"detab", "string /size number", native_detab},
    {"to-local-file", "path", native_to_local_file},
    {"to-tavok-file", "path", native_to_tavok_file},
    {"script?", "value", native_inert_true},
    {"input?", "value", native_inert_false},
    {"connected?", "value", native_inert_false},
    {"get-env", "value", native_get_env},
    {"set-env", "var value", native_set_env},
    {"list-env", "", native_list_env},
    {"checksum", "value /tcp /secure /hash size /method word /key key-value", native_checksum},
    {"break", "", native_break},
    {"return", "value", native_return},
    {"exit", "", native_exit},
    {"catch", "value", native_catch},
    {"case", "block /all", native_case},
    {"switch", "value cases /default default-case", native_switch},
    {"else", "value", native_inert_identity},
    {"remove-each", "'word data body", native_remove_each},
    {"use", "vars body", native_use},
    {"unset", "word", native_unset},
    {"charset", "value", native_charset},
    {"bitset?", "value", native_bitset_q},
    {"parse", "input rules /all /case", native_parse},
    {"infix", "op 'function", native_infix},
    {"to", "type value", native_to},
    {"construct", "value", native_construct},
    {"with", "prototype spec", native_with},
    {"compress", "value", native_compress},
    {"decompress", "value", native_decompress},
    {"path", "value", native_inert_identity},
    {"alias", "value", native_inert_identity},
    {"secure", "value /none /allow /ask /throw", native_inert_identity},
    {"protect", "value", native_inert_identity},
    {"unprotect", "value", native_inert_identity},
    {"free", "value", native_free},
    {"trace", "mode /function /all /value", native_inert_none},
    {"open", "spec /new /read /write /seek /binary", native_open},
    {"close", "value", native_close},
    {"read-io", "value", native_inert_none},
    {"write-io", "value", native_inert_none},
    {"update", "file /only /binary", native_inert_none},
    {"query", "target /mode", native_inert_none},
    {"access-os", "value", native_inert_none},
    {"browse", "value", native_inert_none},
    {"launch", "value /reboot /uninstall /link url /quit /secure-cmd /as-is /install",
     native_launch},
    {"run", "file /as suffix", native_run},
    {"set-browser-path", "value", native_inert_none},
    {"do-browser", "value", native_inert_none},
    {"get-modes", "value", native_inert_none},
    {"set-modes", "value", native_inert_none},
    {"create-link", "value", native_inert_none},
    {"encloak", "value key /with", native_encloak},
    {"decloak", "value key /with", native_decloak},
    {"collect", "body /into output /only", native_collect},
    {"keep", "value /only", native_keep},
    {"init-view-system", "", native_init_view_system},
    {"show", "face", native_show},
    {"hide", "face /show", native_inert_identity},
    {"textinfo", "face line-info line", native_textinfo},
    {"caret-to-offset", "face offset", native_caret_to_offset},
    {"offset-to-caret", "face offset", native_offset_to_caret},
    {"rgb-to-hsv", "rgb", native_rgb_to_hsv},
    {"hsv-to-rgb", "hsv", native_hsv_to_rgb},
    {"words-of", "value", native_words_of},
    {"values-of", "value", native_values_of},
    {"body-of", "value", native_body_of},
    {"spec-of", "value", native_spec_of},
};

// Derived from the array size, so adding or removing a row needs no other edit. Row numbers from 0
// to kNativeCount - 1 address this table; any larger row addresses kLibraryNatives, starting at 0
// there.
const int kNativeCount = sizeof(kNativeTable) / sizeof(kNativeTable[0]);

// Declared ahead of its definition so kLibraryNatives, which sits in the anonymous namespace above
// that definition, can name it as a handler.
void native_built(Value& result, Value* args, int count);

namespace {

// Their row numbers start at kNativeCount: with this order, read-line is row kNativeCount and
// native-built? is kNativeCount + 1. register_natives reads only kNativeTable, so these rows are
// not bound by it. They are reachable through find_native_row and native_entry.
const NativeEntry kLibraryNatives[] = {
    {"read-line", "prompt", native_read_line},
    {"native-built?", "value", native_built},
    {"read-clipboard", "", native_read_clipboard},
    {"write-clipboard", "value", native_write_clipboard},
};
// Used by find_native_row to index these rows after the main table.
constexpr int kLibraryNativeCount = sizeof(kLibraryNatives) / sizeof(kLibraryNatives[0]);

}  // namespace

// native-built? value: false for a native whose row has no handler yet (calling it raises
// native-not-implemented); true for everything else.
void native_built(Value& result, Value* args, int) {
    // Any value that is not a native, or is a native with no function record, counts as built.
    const Value& v = args[0];
    bool built = true;
    // Routines are excluded because their record is not tied to a table row.
    if (v.type == TypeCode::Native && v.p.ptr.function && !v.p.ptr.function->is_routine) {
        // The record holds the first row carrying its name, as set by native_for_row through
        // find_native_row, so a duplicate name is judged by its first row. For example, the
        // stylize row has a null handler, so this gives false for stylize.
        int row = v.p.ptr.function->native_row;
        // A negative row means the record was never tied to a row, and such a native counts as
        // built.
        built = row >= 0 && native_entry(row).handler != nullptr;
    }
    make_logic(result, built);
}

// Expects a row from find_native_row or from a function record: at least 0 and below kNativeCount
// + kLibraryNativeCount.
const NativeEntry& native_entry(int row) {
    // One row space spans both tables. If kNativeCount were 329, row 330 would be
    // kLibraryNatives[1], the native-built? entry.
    return row < kNativeCount ? kNativeTable[row] : kLibraryNatives[row - kNativeCount];
}

// Each entry names a symbol and the native it borrows. register_natives looks up that native's
// global binding, so the name must match a kNativeTable row exactly, including its trailing ~ or
// ?.
const OperatorEntry kOperators[] = {
    {"+", "add"},
    {"-", "subtract"},
    {"*", "multiply"},
    {"/", "divide"},
    {"**", "power"},
    {"//", "remainder"},
    {"=", "equal?"},
    {"<>", "not-equal?"},
    {"<", "lesser?"},
    {">", "greater?"},
    {"<=", "lesser-or-equal?"},
    {">=", "greater-or-equal?"},
    {"and", "and~"},
    {"or", "or~"},
    {"xor", "xor~"},
};

// Bounds the operator loop in register_natives.
const int kOperatorCount = sizeof(kOperators) / sizeof(kOperators[0]);

// Returns -1 for a name in neither table, and callers test for that before using the row.
int find_native_row(const char* name) {
    // Built once: name -> first row with that name (bitset? has two rows).
    static const auto* rows = [] {
        // Allocated once and kept for the life of the program. Its string_view keys point at the
        // tables' string literals, which never go away, so no key can dangle.
        auto* map = new std::unordered_map<std::string_view, int>();
        // emplace leaves an existing key alone, so the first row with a given name keeps that
        // name's entry. That is how the second bitset? row ends up mapped to the first one.
        for (int i = 0; i < kNativeCount; ++i) map->emplace(kNativeTable[i].name, i);
        // Library rows are added after the main rows, so a main-table name would win if both
        // tables shared it.
        for (int i = 0; i < kLibraryNativeCount; ++i)
            map->emplace(kLibraryNatives[i].name, kNativeCount + i);
        return map;
    }();
    // The const char* is turned into a string_view for the lookup, so a name matches by its
    // characters and not by its pointer.
    auto found = rows->find(name);
    // Either the found row number or -1.
    return found == rows->end() ? -1 : found->second;
}

namespace {

// Table specs are space-separated words: `name`, `'name`, `:name` or `/name`.
void spec_block_from_text(Value& out, const char* text) {
    // The block is started empty, and each token from the spec text becomes one cell appended to
    // it.
    make_block(out);
    // As an example, "'word data body" gives a lit-word word, then the words data and body. "/part
    // range" gives a refinement part followed by the word range.
    for_each_spaced_word(text, [&out](std::string_view token) {
        // Any token that does not start with one of the three marks stays a plain word.
        TypeCode code = TypeCode::Word;
        // The three tests check the same first character, so a token matches at most one of them.
        if (token[0] == '\'') code = TypeCode::LitWord;
        if (token[0] == ':') code = TypeCode::GetWord;
        if (token[0] == '/') code = TypeCode::Refinement;
        // The mark is removed so the word holds only the bare name, and its datatype records which
        // kind it was.
        if (code != TypeCode::Word) token.remove_prefix(1);
        Value word;
        // The token view points into the row's spec literal and is only read while the word is
        // made.
        make_word(word, code, token);
        append_cell(series_of(out), word);
    });
}

// Builds a fresh function record on every call. Two calls for the same row give two separate
// natives that share only their table entry.
void native_for_row(Value& out, int row) {
    FunctionRecord* f = new_function_record();
    f->is_native = true;
    // Interned, so the record's name is the same symbol scripts look up.
    f->name = intern(kNativeTable[row].name);
    // This uses the name's lookup, not `row`. For a name that appears twice, both natives store
    // the first row, and native_entry and native-built? see only that row.
    f->native_row = find_native_row(kNativeTable[row].name);  // first row of that name
    // analyse_spec on the next line reads f->spec, so the spec block has to be filled first.
    spec_block_from_text(f->spec, kNativeTable[row].spec);
    analyse_spec(f, f->spec);
    // The record becomes the payload of a native value, which callers then bind globally.
    make_native(out, f);
}

}  // namespace

// Registers the image, external, and date/time datatype behaviour. register_natives calls it
// before creating any native.
void register_datatype_behaviour() {
    register_image_datatype();
    register_external_datatypes();
    register_date_time_datatypes();
}

// The natives must be bound before the operator loop runs, because that loop finds each operator's
// native through its global binding.
void register_natives() {
    register_datatype_behaviour();
    // Binding goes in row order, so when two rows share a name the later row's native is the one
    // left in the global slot. Either way, its stored row is the first one.
    for (int row = 0; row < kNativeCount; ++row) {
        Value native;
        native_for_row(native, row);
        // Binds the native globally under the table's name.
        set_global(kNativeTable[row].name, native);
    }
    for (int i = 0; i < kOperatorCount; ++i) {
        Value* named = global_slot(kOperators[i].native);
        // Operators whose native is unbound, or has been rebound to something that is not a
        // native, are skipped without an error.
        if (!named || named->type != TypeCode::Native) continue;
        // The infix flag is set on the record that the named native's value points to. The
        // operator word receives a copy of that value, so the plain name and the symbol share one
        // record, and both carry the flag.
        named->p.ptr.function->infix = true;
        // Binds the operator symbol globally to that copy.
        set_global(kOperators[i].symbol, *named);
    }
}

// Replaces whatever is bound globally under `name` with a native built anew from its row.
void restore_native(const char* name) {
    int row = find_native_row(name);
    // Names that are in neither table are ignored.
    if (row < 0) return;
    Value native;
    // The rebuilt record comes from native_for_row, which never sets infix. So restoring a native
    // that an operator borrows leaves the operator symbol holding the old flagged record, while
    // the name holds the new unflagged one.
    native_for_row(native, row);
    // Only the binding for `name` changes. Other words that held the previous native keep their
    // own values.
    set_global(name, native);
}
