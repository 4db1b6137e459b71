// The native table: 329 rows in their fixed order, then the operator words.
// A row's name is the word scripts use; its spec is the argument list before the boot
// library gives the native a richer one. A null handler marks a native not built yet.
#include "core/native_table.h"

#include <cstring>
#include <string_view>

#include "core/call.h"
#include "core/context.h"
#include "core/core_natives.h"
#include "graphics/graphics_natives.h"
#include "host/host_natives.h"
#include "io/io_natives.h"
#include "natives/parse/parse_natives.h"
#include "natives/series/series_natives.h"
#include "natives/strings/strings_natives.h"
#include "scalar/scalar_natives.h"
#include "text/text_natives.h"
#include "view/view_natives.h"
#include "core/series.h"
#include "core/symbols.h"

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
    {"find", "series value /part range /only /case /any /with wild /skip size /match /tail /last /reverse", native_find},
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
    {"to-integer", "value", nullptr},
    {"to-decimal", "value", nullptr},
    {"to-string", "value", nullptr},
    {"to-block", "value", nullptr},
    {"to-binary", "value", nullptr},
    {"to-char", "value", nullptr},
    {"to-logic", "value", nullptr},
    {"to-word", "value", nullptr},
    {"to-lit-word", "value", nullptr},
    {"to-set-word", "value", nullptr},
    {"to-get-word", "value", nullptr},
    {"to-refinement", "value", nullptr},
    {"to-file", "value", nullptr},
    {"to-tuple", "value", nullptr},
    {"to-pair", "value", nullptr},
    {"to-hex", "value", nullptr},
    {"size-text", "face", nullptr},
    {"draw", "image commands", nullptr},
    {"local-request-file", "value", nullptr},
    {"request-file", "/title title-line /file name /filter filt /keep /only /path /save", nullptr},
    {"to-hash", "value", nullptr},
    {"to-list", "value", nullptr},
    {"to-map", "value", nullptr},
    {"to-typeset", "value", nullptr},
    {"to-path", "value", nullptr},
    {"to-set-path", "value", nullptr},
    {"to-get-path", "value", nullptr},
    {"to-lit-path", "value", nullptr},
    {"to-datatype", "value", nullptr},
    {"to-date", "value", nullptr},
    {"to-time", "value", nullptr},
    {"to-money", "value", nullptr},
    {"to-email", "value", nullptr},
    {"to-url", "value", nullptr},
    {"to-tag", "value", nullptr},
    {"to-issue", "value", nullptr},
    {"to-object", "value", nullptr},
    {"to-paren", "value", nullptr},
    {"to-bitset", "value", nullptr},
    {"type?", "value", nullptr},
    {"integer?", "value", nullptr},
    {"decimal?", "value", nullptr},
    {"number?", "value", nullptr},
    {"string?", "value", nullptr},
    {"block?", "value", nullptr},
    {"word?", "value", nullptr},
    {"object?", "value", nullptr},
    {"function?", "value", nullptr},
    {"none?", "value", nullptr},
    {"logic?", "value", nullptr},
    {"char?", "value", nullptr},
    {"pair?", "value", nullptr},
    {"tuple?", "value", nullptr},
    {"binary?", "value", nullptr},
    {"file?", "value", nullptr},
    {"error?", "value", nullptr},
    {"datatype?", "value", nullptr},
    {"native?", "value", nullptr},
    {"op?", "value", nullptr},
    {"any-string?", "value", nullptr},
    {"any-block?", "value", nullptr},
    {"any-function?", "value", nullptr},
    {"series?", "value", nullptr},
    {"image?", "value", nullptr},
    {"set-word?", "value", nullptr},
    {"get-word?", "value", nullptr},
    {"lit-word?", "value", nullptr},
    {"refinement?", "value", nullptr},
    {"url?", "value", nullptr},
    {"email?", "value", nullptr},
    {"path?", "value", nullptr},
    {"set-path?", "value", nullptr},
    {"get-path?", "value", nullptr},
    {"lit-path?", "value", nullptr},
    {"issue?", "value", nullptr},
    {"tag?", "value", nullptr},
    {"time?", "value", nullptr},
    {"date?", "value", nullptr},
    {"money?", "value", nullptr},
    {"vector?", "value", nullptr},
    {"bitset?", "value", nullptr},
    {"unset?", "value", nullptr},
    {"hash?", "value", nullptr},
    {"list?", "value", nullptr},
    {"symbol?", "value", nullptr},
    {"any-word?", "value", nullptr},
    {"any-path?", "value", nullptr},
    {"event?", "value", nullptr},
    {"port?", "value", nullptr},
    {"value?", "'word", nullptr},
    {"any", "value", nullptr},
    {"all", "value", nullptr},
    {"do", "value", nullptr},
    {"if", "condition block", nullptr},
    {"either", "condition true-block false-block", nullptr},
    {"unless", "condition block", nullptr},
    {"while", "cond-block body-block", nullptr},
    {"until", "value", nullptr},
    {"loop", "count block", nullptr},
    {"repeat", "'word value block", nullptr},
    {"foreach", "'word data body", nullptr},
    {"forall", "'word body", nullptr},
    {"forskip", "'word skip-num body", nullptr},
    {"for", "'word start end bump body", nullptr},
    {"forever", "value", nullptr},
    {"reduce", "value", nullptr},
    {"compose", "value /deep /only", native_compose},
    {"attempt", "value", native_attempt},
    {"try", "value", native_try},
    {"disarm", "value", native_disarm},
    {"comment", "value", nullptr},
    {"quit", "value", native_quit},
    {"halt", "", native_halt},
    {"func", "spec body", native_func},
    {"native", "value", native_native},
    {"action", "value", native_action},
    {"op", "value", native_op},
    {"routine", "value", native_routine},
    {"does", "value", native_does},
    {"make", "type spec", nullptr},
    {"get", "'word", nullptr},
    {"set", "'word value", nullptr},
    {"in", "object word", nullptr},
    {"bind", "words context", nullptr},
    {"load", "value /header /all /type kind /trap /library", nullptr},
    {"mold", "value /only /all /flat", native_mold},
    {"form", "value", native_form},
    {"save", "where value", nullptr},
    {"read", "value", nullptr},
    {"write", "destination value /binary /string /direct /append", nullptr},
    {"exists?", "value", nullptr},
    {"size?", "value", nullptr},
    {"dir?", "value", nullptr},
    {"make-dir", "path /deep", nullptr},
    {"clean-path", "value", nullptr},
    {"split-path", "value", nullptr},
    {"dirize", "value", nullptr},
    {"suffix?", "value", nullptr},
    {"apply", "func block /only", native_apply},
    {"rename", "old new", nullptr},
    {"delete", "value", nullptr},
    {"now", "/year /month /day /date /time /zone /weekday /yearday /precise /utc", native_now},
    {"reform", "block", native_reform},
    {"rejoin", "block", native_rejoin},
    {"throw", "value", native_throw},
    {"error", "value", nullptr},
    {"stats", "", nullptr},
    {"recycle", "", nullptr},
    {"wait", "value", nullptr},
    {"view", "spec /no-wait", nullptr},
    {"unview", "/all /only face", nullptr},
    {"do-events", "", nullptr},
    {"get-face", "face", nullptr},
    {"set-face", "face value", nullptr},
    {"alert", "value", nullptr},
    {"help", "'word", native_help},
    {"layout", "value", nullptr},
    {"stylize", "value", nullptr},
    {"sixth", "value", native_sixth},
    {"seventh", "value", native_seventh},
    {"eighth", "value", native_eighth},
    {"ninth", "value", native_ninth},
    {"tenth", "value", native_tenth},
    {"complement", "value", native_complement},
    {"change", "series value /part range /only /dup count", native_change},
    {"as-string", "value", nullptr},
    {"as-binary", "value", nullptr},
    {"unbind", "value", nullptr},
    {"bound?", "value", nullptr},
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
    {"to-local-file", "value", nullptr},
    {"to-tavok-file", "value", nullptr},
    {"script?", "value", nullptr},
    {"input?", "value", nullptr},
    {"connected?", "value", nullptr},
    {"get-env", "value", nullptr},
    {"set-env", "var value", nullptr},
    {"list-env", "", nullptr},
    {"checksum", "value /tcp /secure /hash size /method word /key key-value", native_checksum},
    {"break", "", native_break},
    {"return", "value", native_return},
    {"exit", "", native_exit},
    {"catch", "value", native_catch},
    {"case", "block /all", nullptr},
    {"switch", "value cases /default default-case", nullptr},
    {"else", "value", nullptr},
    {"remove-each", "'word data body", native_remove_each},
    {"use", "vars body", nullptr},
    {"unset", "word", nullptr},
    {"charset", "value", nullptr},
    {"bitset?", "value", nullptr},
    {"parse", "input rules /all /case", nullptr},
    {"infix", "op 'function", native_infix},
    {"to", "type value", nullptr},
    {"construct", "value", nullptr},
    {"with", "prototype spec", nullptr},
    {"compress", "value", native_compress},
    {"decompress", "value", native_decompress},
    {"path", "value", nullptr},
    {"alias", "value", nullptr},
    {"secure", "value /none /allow /ask /throw", nullptr},
    {"protect", "value", nullptr},
    {"unprotect", "value", nullptr},
    {"free", "value", nullptr},
    {"trace", "mode /function /all /value", nullptr},
    {"open", "spec /new /read /write /seek /binary", nullptr},
    {"close", "value", nullptr},
    {"read-io", "value", nullptr},
    {"write-io", "value", nullptr},
    {"update", "file /only /binary", nullptr},
    {"query", "target /mode", nullptr},
    {"access-os", "value", nullptr},
    {"browse", "value", nullptr},
    {"launch", "value /reboot /uninstall /link url /quit /secure-cmd /as-is /install", nullptr},
    {"run", "file /as suffix", nullptr},
    {"set-browser-path", "value", nullptr},
    {"do-browser", "value", nullptr},
    {"get-modes", "value", nullptr},
    {"set-modes", "value", nullptr},
    {"create-link", "value", nullptr},
    {"encloak", "value key /with", native_encloak},
    {"decloak", "value key /with", native_decloak},
    {"collect", "body /into output /only", native_collect},
    {"keep", "value /only", native_keep},
    {"init-view-system", "", nullptr},
    {"show", "face", nullptr},
    {"hide", "face /show", nullptr},
    {"textinfo", "face line-info line", nullptr},
    {"caret-to-offset", "face offset", nullptr},
    {"offset-to-caret", "face offset", nullptr},
    {"rgb-to-hsv", "value", nullptr},
    {"hsv-to-rgb", "value", nullptr},
    {"words-of", "value", nullptr},
    {"values-of", "value", nullptr},
    {"body-of", "value", nullptr},
    {"spec-of", "value", nullptr},
};

const int kNativeCount = sizeof(kNativeTable) / sizeof(kNativeTable[0]);

const OperatorEntry kOperators[] = {
    {"+", "add"},           {"-", "subtract"},        {"*", "multiply"},
    {"/", "divide"},        {"**", "power"},          {"//", "remainder"},
    {"=", "equal?"},        {"<>", "not-equal?"},     {"<", "lesser?"},
    {">", "greater?"},      {"<=", "lesser-or-equal?"}, {">=", "greater-or-equal?"},
    {"and", "and~"},        {"or", "or~"},            {"xor", "xor~"},
};

const int kOperatorCount = sizeof(kOperators) / sizeof(kOperators[0]);

int find_native_row(const char* name) {
    for (int i = 0; i < kNativeCount; ++i)
        if (std::strcmp(kNativeTable[i].name, name) == 0) return i;
    return -1;
}

namespace {

// Table specs are space-separated words: `name`, `'name`, `:name` or `/name`.
void spec_block_from_text(Value& out, const char* text) {
    make_block(out);
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        size_t end = rest.find(' ');
        std::string_view token = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
        TypeCode code = TypeCode::Word;
        if (token[0] == '\'') code = TypeCode::LitWord;
        if (token[0] == ':') code = TypeCode::GetWord;
        if (token[0] == '/') code = TypeCode::Refinement;
        if (code != TypeCode::Word) token.remove_prefix(1);
        Value word;
        make_word(word, code, token);
        append_cell(series_of(out), word);
    }
}

void native_for_row(Value& out, int row) {
    FunctionRecord* f = new_function_record();
    f->is_native = true;
    f->name = intern(kNativeTable[row].name);
    f->native_row = find_native_row(kNativeTable[row].name);  // first row of that name
    spec_block_from_text(f->spec, kNativeTable[row].spec);
    analyse_spec(f, f->spec);
    make_native(out, f);
}

}  // namespace

void register_natives() {
    for (int row = 0; row < kNativeCount; ++row) {
        Value native;
        native_for_row(native, row);
        set_global(kNativeTable[row].name, native);
    }
    for (int i = 0; i < kOperatorCount; ++i) {
        Value* named = global_slot(kOperators[i].native);
        if (!named || named->type != TypeCode::Native) continue;
        named->p.ptr.function->infix = true;
        set_global(kOperators[i].symbol, *named);
    }
}

void restore_native(const char* name) {
    int row = find_native_row(name);
    if (row < 0) return;
    Value native;
    native_for_row(native, row);
    set_global(name, native);
}
