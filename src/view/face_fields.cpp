/*
 * Interns, once per process, the field names the window layer reads from faces, and reads and
 * writes those fields through them. view_words builds the table that every other function here is
 * handed a word from. Lookups use a word's fold id, while adding a new field uses its symbol id.
 * face_field is the base reader; face_field_of, pair_field and face_flagged narrow it by type, and
 * set_face_field overwrites a field or appends it.
 */
#include "view/face_fields.h"

#include "core/context.h"
#include "core/image_state.h"
#include "core/series.h"
#include "core/symbols.h"
#include "text/mold.h"

const ViewWords& view_words() {
    // Built on the first call only; later calls return the same table.
    static const ViewWords words = [] {
        auto w = [](const char* name) {
            uint32_t symbol = intern(name);
            // Each word keeps two ids: the symbol, used when a field must be added, and its fold,
            // used to find an existing field.
            return FaceWord{symbol, fold_of_symbol(symbol)};
        };
        ViewWords v;
        v.offset = w("offset");
        v.size = w("size");
        v.text = w("text");
        v.color = w("color");
        v.image = w("image");
        v.effect = w("effect");
        v.edge = w("edge");
        v.font = w("font");
        v.para = w("para");
        v.feel = w("feel");
        v.pane = w("pane");
        v.action = w("action");
        v.alt_action = w("alt-action");
        v.flags = w("flags");
        v.rate = w("rate");
        v.parent_face = w("parent-face");
        v.style = w("style");
        v.data = w("data");
        v.state = w("state");
        v.options = w("options");
        v.visible = w("visible?");
        v.keycode = w("keycode");
        v.name = w("name");
        // The same name as style, so font_style and style have equal ids and reach the same field
        // of whichever object is asked.
        v.font_style = w("style");
        v.align = w("align");
        v.valign = w("valign");
        v.shadow = w("shadow");
        v.origin = w("origin");
        v.margin = w("margin");
        v.tabs = w("tabs");
        v.wrap = w("wrap?");
        v.detect = w("detect");
        v.engage = w("engage");
        v.redraw = w("redraw");
        v.pop_detect = w("pop-detect");
        v.screen_face = w("screen-face");
        v.focal_face = w("focal-face");
        v.screen_gob = w("screen-gob");
        v.screen_size = w("screen-size");
        v.screen_offset = w("screen-offset");
        v.view = w("view");
        v.start = w("start");
        v.num_chars = w("num-chars");
        v.scroll = w("scroll");
        v.caret = w("caret");
        v.highlight_start = w("highlight-start");
        v.highlight_end = w("highlight-end");
        v.texts = w("texts");
        v.hide = w("hide");
        return v;
    }();
    IMAGE_STATIC_FRESH(words);
    return words;
}

const Value* face_field(const Value& object, const FaceWord& word) {
    if (object.type != TypeCode::Object) return nullptr;
    // Looked up by fold id, so the match follows fold_of_symbol rather than the exact spelling.
    return find_slot_fold(object.p.ptr.context, word.fold);
}

const Value* face_field_of(const Value& object, const FaceWord& word, TypeCode type) {
    const Value* v = face_field(object, word);
    return v && v->type == type ? v : nullptr;
}

void set_face_field(const Value& object, const FaceWord& word, const Value& v) {
    if (object.type != TypeCode::Object) return;
    // An existing slot is overwritten in place. Only when none matches the fold is a field added,
    // under the word's own symbol.
    if (Value* slot = find_slot_fold(object.p.ptr.context, word.fold)) {
        *slot = v;
        return;
    }
    add_word(object.p.ptr.context, word.symbol, v);
}

Xy pair_field(const Value& object, const FaceWord& word, Xy fallback) {
    const Value* v = face_field_of(object, word, TypeCode::Pair);
    // For example, a field holding 10x20 gives {10, 20}, while a missing field or an integer gives
    // `fallback`.
    return v ? Xy{v->p.xy[0], v->p.xy[1]} : fallback;
}

std::string face_text(const Value* text, size_t limit) {
    if (!text || text->type == TypeCode::None || text->type == TypeCode::Unset) return "";
    std::string out;
    // Texts are used whole (an area may hold a long file); only formed values are cut.
    if (is_text(*text)) {
        std::string_view bytes = text_from_index(*text);
        // Cut at the first NUL byte; with none, find returns npos and substr keeps the whole text.
        out.assign(bytes.substr(0, bytes.find('\0')));
        return out;
    }
    out = mold_to_text(*text, MoldMode::Form);
    // For example, a block that forms to 600 bytes is cut to 511 under the default limit.
    if (out.size() > limit) out.resize(limit);
    return out;
}

bool is_word_named(const Value& word, uint32_t fold) {
    // Any word-family value matches by its fold, not only a plain word.
    return is_any_word(word) && fold_of(word) == fold;
}

bool face_flagged(const Value& face, const FaceWord& flag) {
    const Value* flags = face_field_of(face, view_words().flags, TypeCode::Block);
    // A missing flags field, or one that is not a block, counts as no flags set.
    if (!flags) return false;
    for (int64_t i = 0; i < length_from_index(*flags); ++i)
        if (is_word_named(cells_at_index(*flags)[i], flag.fold)) return true;
    return false;
}
