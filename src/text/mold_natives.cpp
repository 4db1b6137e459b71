// The natives that turn values into text: mold, form, print, prin and probe.
#include <cstdio>

#include "core/call.h"
#include "core/eval.h"
#include "core/series.h"
#include "text/mold.h"
#include "text/text_natives.h"

namespace {

// Writes the text of `v` to standard output, then the optional newline, and flushes so
// the text is seen before anything the script does next.
void write_text(const Value& v, MoldMode mode, bool newline) {
    Series* text = new_series(SeriesKind::Text, 64);
    mold_value(text, v, mode);
    if (newline) append_byte(text, '\n');
    std::fwrite(text->data.bytes, 1, static_cast<size_t>(text->length), stdout);
    std::fflush(stdout);
}

// print and prin reduce a block first, so `print ["a" 1 + 2]` shows "a 3".
void write_formed(const Value& v, bool newline) {
    if (v.type == TypeCode::Block) {
        Value reduced;
        reduce_value(reduced, v);
        write_text(reduced, MoldMode::Form, newline);
    } else {
        write_text(v, MoldMode::Form, newline);
    }
}

}  // namespace

// /only drops the outer brackets of a block or paren; /all and /flat change nothing.
void native_mold(Value& result, Value* args, int) {
    const Value& value = args[0];
    mold_to_string(result, value, MoldMode::Mold);
    if (!refinement_given(args, "only")) return;
    if (value.type != TypeCode::Block && value.type != TypeCode::Paren) return;
    Series* text = series_of(result);
    if (text->length <= 1) return;
    set_length(text, text->length - 1);
    remove_range(text, 0, 1);
}

void native_form(Value& result, Value* args, int) {
    mold_to_string(result, args[0], MoldMode::Form);
}

void native_print(Value& result, Value* args, int) {
    write_formed(args[0], true);
    make_none(result);
}

void native_prin(Value& result, Value* args, int) {
    write_formed(args[0], false);
    make_none(result);
}

void native_probe(Value& result, Value* args, int) {
    write_text(args[0], MoldMode::Mold, true);
    result = args[0];
}
