// Reading and writing the fields of face objects. A face is an ordinary object; a field
// that is missing, or holds a value of another type than the caller wants, counts as
// absent, and every reader here says so with a null pointer or a default.
#pragma once

#include <cstdint>
#include <string>

#include "core/value.h"

// The names the window layer reads, interned once (symbol ids; fold ids for lookup).
struct FaceWord {
    uint32_t symbol;
    uint32_t fold;
};

struct ViewWords {
    FaceWord offset, size, text, color, image, effect, edge, font, para, feel, pane, action, rate,
        parent_face, style, data, state, options, visible, keycode;
    FaceWord name, font_style, align, valign, shadow, origin, margin, tabs, wrap;
    FaceWord detect, engage, redraw, pop_detect;
    FaceWord screen_face, focal_face, screen_gob, screen_size, screen_offset, view;
    FaceWord start, num_chars;
    FaceWord alt_action, flags;
    FaceWord scroll, caret, highlight_start, highlight_end, texts, hide;
};
const ViewWords& view_words();

// The field of an object, or null when `object` is no object or lacks the field.
const Value* face_field(const Value& object, const FaceWord& word);
// The field when it holds a value of `type`, else null.
const Value* face_field_of(const Value& object, const FaceWord& word, TypeCode type);
// Sets the field, adding it when the object lacks it; nothing when `object` is no object.
void set_face_field(const Value& object, const FaceWord& word, const Value& v);

// A pair field's two parts, or the default when the field is no pair.
struct Xy {
    int64_t x, y;
};
Xy pair_field(const Value& object, const FaceWord& word, Xy fallback);

// The text a face field shows: strings and the other text types as they are, none and
// unset as "", anything else formed and cut to `limit` bytes.
std::string face_text(const Value* text, size_t limit = 511);

// True when the two values are the same object.
inline bool same_object(const Value& a, const Value& b) {
    return a.type == TypeCode::Object && b.type == TypeCode::Object &&
           a.p.ptr.context == b.p.ptr.context;
}

// True when the face's flags block holds the word (for example hide).
bool face_flagged(const Value& face, const FaceWord& flag);

// True when `word` is a word-family value whose name is `fold`.
bool is_word_named(const Value& word, uint32_t fold);
