// The system clipboard's text, for scripts: what copy and paste of edited text go through.
#include <string>

#include "core/series.h"
#include "text/mold.h"
#include "view/view_natives.h"
#include "view/view_state.h"

// read-clipboard: the clipboard's text as a new string ("" when it holds none).
void native_read_clipboard(Value& result, Value*, int) {
    const platform::Ops& ops = backend();
    int n = ops.clipboard_get(nullptr, 0);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    // The clipboard may change between the two calls: take what the second one gives.
    n = ops.clipboard_get(text.data(), static_cast<int>(text.size()));
    text.resize(std::min(static_cast<size_t>(n), text.size() - 1));
    make_string(result, text);
}

// write-clipboard value: puts the value's text (a string as it is, from its position;
// anything else formed) on the clipboard and returns the value.
void native_write_clipboard(Value& result, Value* args, int) {
    const Value& value = args[0];
    std::string text =
        is_text(value) ? std::string(text_from_index(value)) : mold_to_text(value, MoldMode::Form);
    backend().clipboard_set(text.data(), static_cast<int>(text.size()));
    result = value;
}
