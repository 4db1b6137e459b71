// Paths: the head is looked up, then each segment selects into the current value, or the
// head (or an object field) is a function called with the word segments as refinements.
#include "core/path_eval.h"

#include <cmath>
#include <string>

#include "core/call.h"
#include "core/context.h"
#include "core/datatype_hooks.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/kernel_seams.h"
#include "core/series.h"
#include "core/symbols.h"

namespace {

// Only this many word segments are handed to a call as refinements; call_with_refinements ignores
// any word segments after the 32nd.
constexpr int kMaxPathRefinements = 32;

struct PathCells {
    const Value* cells;
    int64_t count;
};

// The path's index is clamped to the series length, so an index past the tail gives a count of 0
// instead of a negative one (length 3, index 5: start 3, count 0), and the callers then yield none
// or do nothing.
PathCells path_cells(const Value& path) {
    Series* s = series_of(path);
    int64_t start = index_of(path);
    if (start > s->length) start = s->length;
    return {s->data.cells + start, s->length - start};
}

// The head of a path, taken like a term but without calls. `slot` receives the context
// cell that holds a word head's value. A missing word raises not-defined unless
// `missing_is_none`.
void path_head(Value& out, const Value& head, Value** slot, bool missing_is_none) {
    *slot = nullptr;
    // Word and get-word heads are both only looked up, never called, even when they hold a
    // function; eval_path decides whether to call. A lit-word head becomes a plain word, a paren
    // is evaluated in the current context, and any other value stands for itself.
    switch (head.type) {
        case TypeCode::Word:
        case TypeCode::GetWord: {
            Value* found = resolve(head);
            if (!found) {
                // eval_get_path and eval_set_path pass true here, so a missing head gives none for
                // them; eval_path passes false and raises not-defined.
                if (missing_is_none) return make_none(out);
                raise_error("not-defined", word_name(head));
            }
            *slot = found;
            out = *found;
            return;
        }
        case TypeCode::LitWord:
            out = head;
            out.type = TypeCode::Word;
            return;
        case TypeCode::Paren:
            eval_block(out, head, g_current);
            return;
        default:
            out = head;
    }
}

// A get-word segment stands for its value (itself when unresolved); a lit-word for a word.
Value normalise(const Value& segment) {
    if (segment.type == TypeCode::GetWord) {
        Value* found = resolve(segment);
        return found ? *found : segment;
    }
    Value out = segment;
    if (out.type == TypeCode::LitWord) out.type = TypeCode::Word;
    return out;
}

bool is_word(const Value& v) {
    return v.type == TypeCode::Word;
}
bool word_is(const Value& v, const char* name) {
    return is_word(v) && equal_fold(word_name(v), name);
}

// Calls `f` with the word segments after position `from` as pending refinements.
void call_with_refinements(Value& result, FunctionRecord* f, PathCells segs, int64_t from,
                           const Value& block, int64_t* pos) {
    // Integer, paren and other non-word segments are skipped and not counted, so obj/fn/1/only
    // passes just the refinement only.
    uint32_t names[kMaxPathRefinements];
    int n = 0;
    for (int64_t i = from; i < segs.count && n < kMaxPathRefinements; ++i)
        if (segs.cells[i].type == TypeCode::Word) names[n++] = symbol_of(segs.cells[i]);
    set_pending_refinements(names, n);
    collect_and_call(result, f, block, pos);
}

// Position n (1-based) from the index of a series value, or -1 when outside.
int64_t element_position(const Value& series, const Value& segment) {
    // Positions count from the value's index, not the series head: with index 2 and 3 cells
    // available, n=3 gives position 4 and n=4 gives -1.
    int64_t n = segment.p.i;
    int64_t available = length_from_index(series);
    if (n < 1 || n > available) return -1;
    return index_of(series) + n - 1;
}

// The position of the cell after the first cell equal to `key`, or -1.
int64_t position_after_key(const Value& block, const Value& key) {
    // The search starts at the block's index; a key found in the last cell has no value after it
    // and returns -1, just as a missing key does.
    Series* s = series_of(block);
    for (int64_t i = index_of(block); i < s->length; ++i)
        if (values_equal(s->data.cells[i], key, false)) return i + 1 < s->length ? i + 1 : -1;
    return -1;
}

std::string segment_text(const Value& segment) {
    if (segment.type == TypeCode::Integer) return std::to_string(segment.p.i);
    if (is_any_word(segment)) return word_name(segment);
    return std::string(text_from_index(segment));
}

// The result keeps the type of `current`, so file, url and email paths stay of their own type.
void join_file_path(Value& out, const Value& current, const Value& segment) {
    bool usable = segment.type == TypeCode::Integer || segment.type == TypeCode::String ||
                  segment.type == TypeCode::Word || segment.type == TypeCode::File;
    if (!usable) raise_error("invalid-path", "path");
    std::string text(text_from_index(current));
    // A slash is added only between non-empty text and a segment, never doubled: %dir + file and
    // %dir/ + file both give %dir/file.
    if (!text.empty() && text.back() != '/') text += '/';
    text += segment_text(segment);
    make_text(out, current.type, text);
}

// Marked noreturn so the cases of select_segment can end with these calls instead of a return.
[[noreturn]] void no_field(const Value& segment) {
    raise_no_field(segment);
}

[[noreturn]] void invalid_path(const Value& segment) {
    raise_invalid_path(segment);
}

// A datatype whose word fields lead on to the next segment (see DatatypeHooks).
bool walks_fields(const Value& current, const Value& segment) {
    // Only word-like segments walk fields, and only for datatypes whose hooks set
    // path_walks_fields; get- and set-paths then step through such values with the hook's
    // path_get.
    if (!is_any_word(segment)) return false;
    const DatatypeHooks* hooks = datatype_hooks(current.type);
    return hooks && hooks->path_walks_fields;
}

// Applies one normalised segment to `current` in a path. Returns true when a function
// field was called and the call's result ends the path.
bool select_segment(Value& current, const Value& segment, PathCells segs, int64_t at,
                    const Value& block, int64_t* pos) {
    switch (current.type) {
        case TypeCode::Object: {
            if (!is_word(segment)) raise_error("invalid-path", "path");
            Value* field = find_slot_fold(current.p.ptr.context, fold_of(segment));
            if (!field) no_field(segment);
            // A function field is called with every word segment after this one as a refinement,
            // and its result ends the path, so in obj/method/only the segment only is not selected
            // but passed to method.
            if (is_callable(*field)) {
                FunctionRecord* f = field->p.ptr.function;
                call_with_refinements(current, f, segs, at + 1, block, pos);
                return true;
            }
            current = *field;
            return false;
        }
        case TypeCode::File:
        case TypeCode::Url:
        case TypeCode::Email:
            join_file_path(current, current, segment);
            return false;
        // Tuple bytes are picked 1-based and checked against the tuple's own length.
        case TypeCode::Tuple:
            if (segment.type == TypeCode::Integer) {
                if (segment.p.i < 1 || segment.p.i > tuple_length(current))
                    raise_error("out-of-range");
                make_integer(current, current.p.bytes[segment.p.i - 1]);
                return false;
            }
            invalid_path(segment);
        case TypeCode::Pair:
            if (segment.type == TypeCode::Integer) {
                int64_t n = segment.p.i;
                // For pairs, integers other than 1 and 2 give 0 without raising.
                make_integer(current, n == 1 ? current.p.xy[0] : n == 2 ? current.p.xy[1] : 0);
                return false;
            }
            if (word_is(segment, "x")) return make_integer(current, current.p.xy[0]), false;
            if (word_is(segment, "y")) return make_integer(current, current.p.xy[1]), false;
            if (is_word(segment)) no_field(segment);
            invalid_path(segment);
        // Integer segments pick from the series' index; strings and binaries give the byte there
        // as a char, blocks give the cell. A word segment is accepted only on blocks and picks the
        // cell after the matching key.
        case TypeCode::String:
        case TypeCode::Binary:
        case TypeCode::Block: {
            if (segment.type == TypeCode::Integer) {
                int64_t p = element_position(current, segment);
                if (p < 0) raise_error("out-of-range");
                Series* s = series_of(current);
                if (current.type == TypeCode::Block)
                    current = s->data.cells[p];
                else
                    make_char(current, s->data.bytes[p]);
                return false;
            }
            if (is_word(segment)) {
                if (current.type != TypeCode::Block) invalid_path(segment);
                int64_t p = position_after_key(current, segment);
                if (p < 0) no_field(segment);
                current = series_of(current)->data.cells[p];
            }
            return false;  // other segments leave the series as it is
        }
        // Every other datatype is left to its hook's path_get; without a hook or without path_get
        // the segment raises invalid-path.
        default: {
            const DatatypeHooks* hooks = datatype_hooks(current.type);
            if (!hooks || !hooks->path_get) invalid_path(segment);
            hooks->path_get(current, segment);
            return false;
        }
    }
}

// The slot of a word head, looked up once for both the quick and the general way.
Value* word_head_slot(PathCells segs) {
    // Only a plain word head is resolved here; get-words, lit-words, parens and other heads go
    // through path_head.
    return segs.cells[0].type == TypeCode::Word ? resolve(segs.cells[0]) : nullptr;
}

// word/field where the word holds an object (`head`): the commonest path by far, which
// skips the general walk. The field's cell, or null for any other path or a missing field.
Value* object_field(const Value& head, PathCells segs) {
    if (segs.count != 2 || head.type != TypeCode::Object || segs.cells[1].type != TypeCode::Word)
        return nullptr;
    return find_slot_fold(head.p.ptr.context, fold_of(segs.cells[1]));
}

}  // namespace

void eval_path(Value& result, const Value& path, const Value& block, int64_t* pos) {
    PathCells segs = path_cells(path);
    // An empty path, or one whose index is at or past its tail, evaluates to none.
    if (segs.count == 0) return make_none(result);
    Value current;
    Value* slot = word_head_slot(segs);
    if (slot) {
        if (Value* field = object_field(*slot, segs)) {
            if (!is_callable(*field)) {
                result = *field;
                return;
            }
            // object/method: a call with no refinement named in the path.
            g_pending_count = 0;
            collect_and_call(result, field->p.ptr.function, block, pos);
            return;
        }
        // A resolved word that is not the quick object/field case starts the general walk from its
        // value; an unresolved one goes to path_head, which raises not-defined.
        current = *slot;
    } else {
        path_head(current, segs.cells[0], &slot, false);
    }
    // A callable head takes every word segment after it as a refinement, as in append/only, and
    // nothing is selected.
    if (is_callable(current)) {
        call_with_refinements(result, current.p.ptr.function, segs, 1, block, pos);
        return;
    }
    for (int64_t i = 1; i < segs.count; ++i) {
        check_stack();
        Value segment = normalise(segs.cells[i]);
        // True means a function field was called and its result already sits in `current`, so the
        // remaining segments were used as refinements.
        if (select_segment(current, segment, segs, i, block, pos)) break;
    }
    result = current;
}

// Get-paths never call functions and are lenient: a missing head or object field gives none, an
// out-of-range index or missing block key leaves the value as it is, and segments that match no
// case are skipped. With field b missing, a/b/c gives none.
void eval_get_path(Value& result, const Value& path) {
    PathCells segs = path_cells(path);
    if (segs.count == 0) return make_none(result);
    Value* slot;
    Value current;
    path_head(current, segs.cells[0], &slot, true);
    for (int64_t i = 1; i < segs.count; ++i) {
        Value segment = normalise(segs.cells[i]);
        if (walks_fields(current, segment)) {
            datatype_hooks(current.type)->path_get(current, segment);
        } else if (current.type == TypeCode::Object && is_any_word(segment)) {
            Value* field = find_slot_fold(current.p.ptr.context, fold_of(segment));
            if (!field) {
                make_none(current);
                continue;
            }
            current = *field;
        } else if (current.type == TypeCode::Block && segment.type == TypeCode::Integer) {
            int64_t p = element_position(current, segment);
            if (p >= 0) current = series_of(current)->data.cells[p];
        } else if (current.type == TypeCode::Block && is_word(segment)) {
            int64_t p = position_after_key(current, segment);
            if (p >= 0) current = series_of(current)->data.cells[p];
        }
    }
    result = current;
}

// ---- set-paths ---------------------------------------------------------------------------

namespace {

int64_t number_as_integer(const Value& v) {
    if (v.type == TypeCode::Integer) return v.p.i;
    // Decimals are truncated toward zero (-2.7 gives -2); any other type counts as 0.
    if (v.type == TypeCode::Decimal) return static_cast<int64_t>(std::trunc(v.p.d));
    return 0;
}

uint8_t byte_of(const Value& v) {
    // Chars and integers keep their low 8 bits (300 gives 44); other values give the first byte of
    // their formed text, or 0 when that text is empty.
    if (v.type == TypeCode::Char || v.type == TypeCode::Integer) return v.p.i & 0xFF;
    std::string text = mold_to_text(v, MoldMode::Form);
    return text.empty() ? 0 : static_cast<uint8_t>(text[0]);
}

void set_last_segment(Value& current, Value* slot, const Value& segment, const Value& value) {
    switch (current.type) {
        case TypeCode::Object:
            if (!is_any_word(segment)) raise_error("invalid-path", "path");
            set_slot(current.p.ptr.context, symbol_of(segment), value);
            return;
        case TypeCode::Pair:
            // Pairs and tuples are written through the slot that holds them, not through
            // `current`; without a slot, as after a hook field step or for a literal head, nothing
            // is set.
            if (!slot) return;
            if (word_is(segment, "x"))
                slot->p.xy[0] = number_as_integer(value);
            else if (word_is(segment, "y"))
                slot->p.xy[1] = number_as_integer(value);
            else
                no_field(segment);
            return;
        case TypeCode::Tuple:
            if (!slot || segment.type != TypeCode::Integer) return;
            if (segment.p.i < 1 || segment.p.i > kMaxTupleLength) raise_error("out-of-range");
            slot->p.bytes[segment.p.i - 1] =
                value.type == TypeCode::Integer ? static_cast<uint8_t>(value.p.i & 0xFF) : 0;
            return;
        case TypeCode::Block:
            // A word key overwrites the cell after the key, or, when that cell does not exist, the
            // key and the value are appended: [a 1] with b set to 5 becomes [a 1 b 5].
            if (is_word(segment)) {
                int64_t p = position_after_key(current, segment);
                if (p >= 0) {
                    note_edit(series_of(current), SeriesEdit::Overwrite, p, 1);
                    series_of(current)->data.cells[p] = value;
                } else {
                    append_cell(series_of(current), segment);
                    append_cell(series_of(current), value);
                }
                return;
            }
            // Other segments on a block share the integer handling of parens.
            [[fallthrough]];
        case TypeCode::Paren:
            if (segment.type == TypeCode::Integer) {
                int64_t p = element_position(current, segment);
                // Positions outside the series raise before note_edit is called, so a failed set
                // leaves the series and its edit record untouched.
                if (p < 0) raise_error("out-of-range");
                note_edit(series_of(current), SeriesEdit::Overwrite, p, 1);
                series_of(current)->data.cells[p] = value;
            }
            return;
        case TypeCode::String:
        case TypeCode::Binary:
            if (segment.type == TypeCode::Integer) {
                int64_t p = element_position(current, segment);
                if (p < 0) raise_error("out-of-range");
                note_edit(series_of(current), SeriesEdit::Overwrite, p, 1);
                series_of(current)->data.bytes[p] = byte_of(value);
            }
            return;
        default:
            // The hook also receives the slot, so a datatype stored in a word or field can write
            // its change back into that cell.
            if (const DatatypeHooks* hooks = datatype_hooks(current.type))
                if (hooks->path_set) hooks->path_set(current, slot, segment, value);
            return;
    }
}

}  // namespace

void eval_set_path(Value& result, const Value& path, const Value& block, int64_t* pos) {
    Value value;
    // The value is evaluated from the block first and becomes the result before any segment is
    // looked at.
    eval_expression(value, block, pos);
    result = value;
    PathCells segs = path_cells(path);
    if (segs.count == 0) return;
    Value current;
    Value* slot = word_head_slot(segs);
    if (slot) {
        if (Value* field = object_field(*slot, segs)) {
            *field = value;
            return;
        }
        current = *slot;
    } else {
        path_head(current, segs.cells[0], &slot, true);
    }
    // A one-segment path has nothing to set once its value is evaluated.
    if (segs.count == 1) return;
    // All segments but the last are walked; objects step into fields and hook types step through
    // path_get, while a value of any other type ends the walk and the last segment is applied to
    // it.
    for (int64_t i = 1; i + 1 < segs.count; ++i) {
        Value segment = normalise(segs.cells[i]);
        if (walks_fields(current, segment)) {
            datatype_hooks(current.type)->path_get(current, segment);  // an address field
            // The value from the hook is a copy, so the slot is dropped and a later pair or tuple
            // set on it does nothing.
            slot = nullptr;
            continue;
        }
        if (current.type != TypeCode::Object) break;
        Value* field = is_any_word(segment)
                           ? find_slot_fold(current.p.ptr.context, fold_of(segment))
                           : nullptr;
        if (!field) no_field(segment);
        // Keeping the field's cell as the slot lets obj/size/x: 5 change the pair stored in the
        // field itself.
        slot = field;
        current = *field;
    }
    set_last_segment(current, slot, normalise(segs.cells[segs.count - 1]), value);
}

bool segment_is(const Value& segment, const char* name) {
    return word_is(segment, name);
}

void raise_invalid_path(const Value& segment) {
    // Only a plain word puts its own name in the error; any other segment reports "path".
    raise_error("invalid-path", is_word(segment) ? word_name(segment) : "path");
}

void raise_no_field(const Value& segment) {
    // Any word-like segment gives its name; other segments report "?".
    raise_error("no-field", is_any_word(segment) ? word_name(segment) : "?");
}
