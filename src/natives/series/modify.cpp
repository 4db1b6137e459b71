// Series modification: insert, append, change, remove, clear, copy, reverse, remove-each,
// compose, collect and keep, new-line. Changes happen in place on the shared series, so
// every value holding it sees them; only copy, compose and collect build new series.
// Index arithmetic shared with the access natives is in series_util.h.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/call.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/interp_state.h"
#include "core/series_path.h"
#include "core/symbols.h"
#include "io/port.h"
#include "natives/series/series_natives.h"
#include "natives/series/series_util.h"
#include "text/mold.h"

namespace {

// ---- what a value contributes to a text or a binary ------------------------------

// The form of one value. Texts (tags aside, whose form keeps the angle brackets) and
// chars are taken directly; everything else goes through the molder.
void append_form(std::string& out, const Value& v) {
    if (is_text(v) && v.type != TypeCode::Tag) {
        out.append(text_from_index(v));
    } else if (v.type == TypeCode::Char) {
        out.push_back(static_cast<char>(v.p.i));
    } else {
        out.append(mold_to_text(v, MoldMode::Form));
    }
}

// Text that insert and change put into a string: the form of the value, except that a
// block gives the forms of its elements with nothing between them.
std::string text_to_insert(const Value& v) {
    std::string out;
    if (v.type == TypeCode::Block) {
        Series* s = series_of(v);
        for (int64_t i = index_of(v); i < s->length; ++i) append_form(out, s->data.cells[i]);
    } else {
        append_form(out, v);
    }
    return out;
}

// Bytes that go into a binary: a binary's bytes and a text's characters from the index,
// a char's one byte, and the form of anything else (a block forms with spaces).
std::string bytes_to_insert(const Value& v) {
    if (v.type == TypeCode::Binary || (is_text(v) && v.type != TypeCode::Issue)) {
        std::string_view bytes(reinterpret_cast<const char*>(bytes_at_index(v)),
                               static_cast<size_t>(length_from_index(v)));
        return std::string(bytes);
    }
    if (v.type == TypeCode::Char) return std::string(1, static_cast<char>(v.p.i));
    return mold_to_text(v, MoldMode::Form);
}

// True when what insert puts in for `v` is its own bytes from its index: a text's
// characters into a text (a tag forms with its brackets), a binary's or text's bytes into a
// binary (an issue forms with its mark).
bool inserts_own_bytes(const Value& v, bool into_binary) {
    if (into_binary) return v.type == TypeCode::Binary || (is_text(v) && v.type != TypeCode::Issue);
    return is_text(v) && v.type != TypeCode::Tag;
}

// The cells a block insertion splices: a block's elements from its index unless /only
// asked for the block itself; any other value (a paren too) is one item. The cells are
// copied out first, so inserting a block into itself reads what it held before.
GcVector<Value> items_to_insert(const Value& v, bool only) {
    GcVector<Value> items;
    if (v.type == TypeCode::Block && !only) {
        int64_t n = length_from_index(v);
        items.assign(cells_at_index(v), cells_at_index(v) + n);
    } else {
        items.push_back(v);
    }
    return items;
}

// Writes `items` `times` times into a series at `position` (a gap already opened there).
void fill_cells(Series* s, int64_t position, const GcVector<Value>& items, int64_t times) {
    Value* at = s->data.cells + position;
    for (int64_t k = 0; k < times; ++k)
        for (const Value& item : items) *at++ = item;
}

void fill_bytes(Series* s, int64_t position, const std::string& bytes, int64_t times) {
    uint8_t* at = s->data.bytes + position;
    for (int64_t k = 0; k < times; ++k) {
        std::memcpy(at, bytes.data(), bytes.size());
        at += bytes.size();
    }
}

// Opens room for `n` elements repeated `times` times at `position`; returns where they go.
int64_t open_room(Series* s, int64_t position, int64_t n, int64_t times) {
    if (n > 0 && times > kMaxSeriesBytes / n) raise_error("out-of-range");
    check_new_length(s, n * times);
    return open_gap(s, position, n * times);
}

// The /dup count: 1 without the refinement; a count that is not a number counts as 1.
int64_t dup_count(const Value* args) {
    int64_t times = 1;
    if (refinement_given(args, "dup") && !whole_number(refinement_arg(args, "dup"), &times))
        times = 1;
    return times;
}

// The /part count of change, copy, remove and reverse; `fallback` without the refinement.
int64_t part_or(const Value* args, const Value& target, int64_t fallback) {
    if (!refinement_given(args, "part")) return fallback;
    return part_count(target, refinement_arg(args, "part"));
}

int64_t remaining_after(const Value& v) {
    return std::max<int64_t>(0, series_of(v)->length - position_of(v));
}

// ---- deep copies ------------------------------------------------------------------

// The blocks being copied on the way down from the top (SeriesPath). A block met again
// on this path contains itself, and copying it would never end.
using CopyPath = SeriesPath;

void copy_value(Value& out, const Value& v, int64_t count, bool deep, const CopyPath* path);

// A new object with the same words in the same order; the values are shared cells except
// `self`, which names the new object.
void copy_object(Value& out, const Value& v) {
    Context* from = v.p.ptr.context;
    if (!from) {
        out = v;
        return;
    }
    Context* ctx = new_context(from->parent, std::max(from->count, 1));
    make_object(out, ctx);
    for (int32_t i = 0; i < from->count; ++i) {
        bool self = std::strcmp(symbol_name(from->names[i]), "self") == 0 &&
                    from->values[i].type == TypeCode::Object &&
                    from->values[i].p.ptr.context == from;
        add_word(ctx, from->names[i], self ? out : from->values[i]);
    }
}

void copy_image(Value& out, const Value& v) {
    const ImageBuffer* from = image_of(v);
    out = v;
    out.slot = 0;
    if (!from) return;
    ImageBuffer* b = gc_new<ImageBuffer>();
    *b = *from;
    int64_t bytes = image_pixel_count(v) * 4;
    if (bytes > 0) {
        b->pixels = static_cast<uint8_t*>(gc_alloc_atomic(static_cast<size_t>(bytes)));
        std::memcpy(b->pixels, from->pixels, static_cast<size_t>(bytes));
    }
    out.p.ptr.image = b;
}

// `count` elements from the value's index (all of them when negative) into a new series of
// the same datatype at index 0.
void copy_value(Value& out, const Value& v, int64_t count, bool deep, const CopyPath* path) {
    if (v.type == TypeCode::Object) {
        copy_object(out, v);
        return;
    }
    if (v.type == TypeCode::Image) {
        copy_image(out, v);
        return;
    }
    if (!has_series(v)) {
        out = v;
        return;
    }
    Series* from = series_of(v);
    int64_t n = remaining_after(v);
    if (count >= 0 && count < n) n = count;
    Series* s = new_series(from->kind, n);
    make_series_value(out, v.type, s);
    if (from->kind != SeriesKind::Cells) {
        append_bytes(s, from->data.bytes + index_of(v), n);
        return;
    }
    const Value* cells = from->data.cells + index_of(v);
    std::memcpy(static_cast<void*>(s->data.cells), cells, n * sizeof(Value));
    s->length = n;
    s->tail_newline = from->tail_newline;
    if (!deep || is_path_type(v.type)) return;

    check_stack();
    SeriesPath::Deep deep_path;  // used only when this is the top of the copy
    std::optional<CopyPath> level;
    if (path)
        level.emplace(from, path);
    else
        level.emplace(from, &deep_path);
    const CopyPath& here = *level;
    for (int64_t i = 0; i < n; ++i) {
        Value& cell = s->data.cells[i];
        bool nested = is_text(cell) || cell.type == TypeCode::Binary ||
                      cell.type == TypeCode::Block || cell.type == TypeCode::Paren;
        if (nested && is_block_or_paren(cell) && here.find(series_of(cell)))
            raise_error("invalid-arg", "cyclic");
        if (nested || cell.type == TypeCode::Object) {
            Value copy;
            copy_value(copy, cell, -1, true, &here);
            copy.flags = cell.flags;  // keep line-break marks on the copied cells
            cell = copy;
        }
    }
}

// ---- remove-each ------------------------------------------------------------------

// Assignment as `set` makes it: a bound word updates the first context up from its
// binding that holds it (else joins its bound context); an unbound word the first one up
// from the current context (else joins the global context).
void set_word_value(const Value& word, const Value& v) {
    if (Value* slot = resolve(word)) {
        *slot = v;
        return;
    }
    Context* ctx = binding_of(word) ? binding_of(word) : g_global;
    add_word(ctx, symbol_of(word), v);
}

// Removals decided by remove-each, applied in one compacting pass when the loop ends
// (normally, by break or by an error), so a long block costs linear time overall.
struct PendingRemovals {
    Series* series;
    std::vector<std::pair<int64_t, int64_t>> ranges;  // (start, end), ascending

    ~PendingRemovals() {
        if (ranges.empty()) return;
        note_edit(series, SeriesEdit::Reshape);
        Value* cells = series->data.cells;
        int64_t length = series->length;  // the body may have changed it; clamp to it
        int64_t write = std::min(ranges.front().first, length);
        int64_t read = write;
        for (auto [start, end] : ranges) {
            start = std::clamp(start, read, length);
            end = std::clamp(end, start, length);
            std::memmove(static_cast<void*>(cells + write), cells + read,
                         (start - read) * sizeof(Value));
            write += start - read;
            read = end;
        }
        std::memmove(static_cast<void*>(cells + write), cells + read,
                     (length - read) * sizeof(Value));
        write += length - read;
        std::memset(static_cast<void*>(cells + write), 0, (length - write) * sizeof(Value));
        series->length = write;
    }
};

// ---- collect and keep ------------------------------------------------------------

struct CollectScope {
    Value saved_buffer = g_collect_buffer;
    bool saved_flag = g_collecting;
    ~CollectScope() {
        g_collect_buffer = saved_buffer;
        g_collecting = saved_flag;
    }
};

}  // namespace

// ---- insert, append, change ---------------------------------------------------------

void native_insert(Value& result, Value* args, int) {
    if (args[0].type == TypeCode::Object && insert_into_port(result, args[0], args[1])) return;
    insert_value(result, args[0], args[1], refinement_given(args, "only"), dup_count(args));
}

void insert_value(Value& result, const Value& target, const Value& value, bool only,
                  int64_t times) {
    result = target;
    if (times <= 0 || !is_editable(target)) return;
    Series* s = series_of(target);

    if (is_block_or_paren(target)) {
        if (times == 1 && (only || value.type != TypeCode::Block)) {
            // One cell, the commonest insert: no list of items to build.
            const Value item = value;
            int64_t at = open_room(s, position_of(target), 1, 1);
            s->data.cells[at] = item;
            result.slot = static_cast<uint32_t>(at + 1);
            return;
        }
        GcVector<Value> items = items_to_insert(value, only);
        int64_t n = static_cast<int64_t>(items.size());
        if (n == 0) return;  // nothing to repeat, however many times
        int64_t at = open_room(s, position_of(target), n, times);
        fill_cells(s, at, items, times);
        result.slot = static_cast<uint32_t>(at + n * times);
        return;
    }
    bool binary = target.type == TypeCode::Binary;
    // Text into text or bytes into a binary, the commonest case: straight across. A series
    // inserted into itself qualifies when what it gives ends at or before the insertion
    // point (appending a text to itself): opening the gap leaves those bytes in place.
    if (times == 1 && inserts_own_bytes(value, binary) &&
        (series_of(value) != s || series_of(value)->length <= position_of(target))) {
        int64_t n = length_from_index(value);
        int64_t from = std::min<int64_t>(index_of(value), series_of(value)->length);
        int64_t at = open_room(s, position_of(target), n, 1);
        const uint8_t* source = series_of(value)->data.bytes + from;
        std::memcpy(s->data.bytes + at, source, static_cast<size_t>(n));
        result.slot = static_cast<uint32_t>(binary ? at : at + n);
        return;
    }
    std::string bytes = binary ? bytes_to_insert(value) : text_to_insert(value);
    int64_t n = static_cast<int64_t>(bytes.size());
    if (n == 0) return;  // nothing to repeat, however many times
    int64_t at = open_room(s, position_of(target), n, times);
    fill_bytes(s, at, bytes, times);
    // A binary stays at the insertion point; a text moves past what went in.
    result.slot = static_cast<uint32_t>(binary ? at : at + n * times);
}

void native_append(Value& result, Value* args, int) {
    const Value& target = args[0];
    const Value& value = args[1];
    result = target;
    if (target.type == TypeCode::Block) {
        Series* s = series_of(target);
        if (value.type == TypeCode::Block) {
            GcVector<Value> items = items_to_insert(value, false);
            check_new_length(s, static_cast<int64_t>(items.size()));
            for (const Value& item : items) append_cell(s, item);
        } else {
            check_new_length(s, 1);
            append_cell(s, value);
        }
    } else if (is_text(target) || target.type == TypeCode::Binary) {
        // A block appended to a text forms with spaces between its elements.
        std::string bytes;
        if (target.type == TypeCode::Binary)
            bytes = bytes_to_insert(value);
        else
            append_form(bytes, value);
        Series* s = series_of(target);
        check_new_length(s, static_cast<int64_t>(bytes.size()));
        append_bytes(s, bytes.data(), static_cast<int64_t>(bytes.size()));
    }
}

void native_change(Value& result, Value* args, int) {
    const Value& target = args[0];
    const Value& value = args[1];
    result = target;
    if (!is_editable(target)) return;
    Series* s = series_of(target);
    // The commonest change names no refinement (a dictionary's value updated): one look
    // tells, instead of reading the refinements one by one.
    bool plain = kFastPaths && no_refinement_given(args);
    int64_t removal = plain ? 1 : part_or(args, target, 1);
    int64_t at = std::min<int64_t>(position_of(target), s->length);

    if (is_block_or_paren(target)) {
        int64_t times = plain ? 1 : dup_count(args);
        if (times <= 0) return;
        bool only = !plain && refinement_given(args, "only");
        if (times == 1 && removal == 1 && at < s->length &&
            (only || value.type != TypeCode::Block)) {
            // One cell over one cell, the commonest change: written in place.
            note_edit(s, SeriesEdit::Overwrite, at, 1);
            s->data.cells[at] = value;
            result.slot = static_cast<uint32_t>(at + 1);
            return;
        }
        GcVector<Value> items = items_to_insert(value, only);
        int64_t n = static_cast<int64_t>(items.size());
        // Each repetition removes up to `removal` elements right after the items placed so
        // far, so together they remove up to removal * times elements at the position.
        int64_t removed = removal;
        if (times > 1)
            removed = removal > (s->length - at) / times ? s->length - at : removal * times;
        if (removed == n * times && removed <= s->length - at) {
            // As many cells in as out: written over in place, nothing moves.
            note_edit(s, SeriesEdit::Overwrite, at, removed);
        } else {
            remove_range(s, at, removed);
            at = open_room(s, at, n, times);
        }
        fill_cells(s, at, items, times);
        result.slot = static_cast<uint32_t>(at + n * times);
        return;
    }
    // Texts and binaries: one replacement; /dup does not repeat it.
    std::string bytes =
        target.type == TypeCode::Binary ? bytes_to_insert(value) : text_to_insert(value);
    int64_t n = static_cast<int64_t>(bytes.size());
    // The text after the change moves once, by the difference in length (not at all when
    // the lengths agree), so a loop of changes over a long text stays linear.
    int64_t removed = std::clamp<int64_t>(removal, 0, s->length - at);
    if (n > removed)
        open_room(s, at + removed, n - removed, 1);
    else if (n < removed)
        remove_range(s, at + n, removed - n);
    note_edit(s, SeriesEdit::Overwrite, at, n);
    fill_bytes(s, at, bytes, 1);
    result.slot = static_cast<uint32_t>(at + n);
}

// ---- remove, clear ---------------------------------------------------------------

void native_remove(Value& result, Value* args, int) {
    const Value& target = args[0];
    result = target;
    if (!is_editable(target)) return;
    remove_range(series_of(target), position_of(target), part_or(args, target, 1));
}

void native_clear(Value& result, Value* args, int) {
    const Value& target = args[0];
    result = target;
    if (!is_editable(target)) return;
    Series* s = series_of(target);
    if (position_of(target) < s->length)
        remove_range(s, position_of(target), s->length - position_of(target));
}

// ---- copy, reverse -----------------------------------------------------------------

void native_copy(Value& result, Value* args, int) {
    const Value& v = args[0];
    int64_t count = -1;
    if (refinement_given(args, "part") && (is_editable(v) || has_series(v)))
        count = part_count(v, refinement_arg(args, "part"));
    copy_value(result, v, count, refinement_given(args, "deep"), nullptr);
}

void native_reverse(Value& result, Value* args, int) {
    const Value& v = args[0];
    result = v;
    if (v.type == TypeCode::Pair) {
        make_pair(result, v.p.xy[1], v.p.xy[0]);
        return;
    }
    if (!is_editable(v)) return;
    Series* s = series_of(v);
    int64_t start = position_of(v);
    int64_t end = s->length;
    if (refinement_given(args, "part")) {
        const Value& range = refinement_arg(args, "part");
        int64_t n = 0;
        if (whole_number(range, &n))
            end = n >= 0 && n < s->length - start ? start + n : (n < 0 ? start : s->length);
        else if (has_series(range))
            end = std::min<int64_t>(position_of(range), s->length);
    }
    if (start >= end) return;
    note_edit(s, SeriesEdit::Reshape);
    if (s->kind == SeriesKind::Cells)
        std::reverse(s->data.cells + start, s->data.cells + end);
    else
        std::reverse(s->data.bytes + start, s->data.bytes + end);
}

// ---- remove-each --------------------------------------------------------------------

void native_remove_each(Value& result, Value* args, int) {
    const Value& word = args[0];
    const Value& data = args[1];
    const Value& body = args[2];
    result = data;
    if (data.type != TypeCode::Block || !is_cells(body)) return;

    // One word takes one element per step; a block of words takes that many at once.
    GcVector<Value> words;
    if (is_any_word(word)) {
        words.push_back(word);
    } else if (word.type == TypeCode::Block) {
        for (int64_t i = index_of(word); i < series_of(word)->length; ++i)
            if (is_any_word(*cell_at(series_of(word), i)))
                words.push_back(*cell_at(series_of(word), i));
    }
    if (words.empty()) return;
    int64_t step = static_cast<int64_t>(words.size());

    Series* s = series_of(data);
    PendingRemovals pending{s, {}};
    Value none;
    make_none(none);
    for (int64_t pos = index_of(data); pos < s->length; pos += step) {
        for (int64_t k = 0; k < step; ++k)
            set_word_value(words[k], pos + k < s->length ? *cell_at(s, pos + k) : none);
        Value verdict;
        do_block(verdict, body);
        if (g_stop == Stop::Break) {  // break ends this loop; return passes through
            g_stop = Stop::None;
            break;
        }
        if (g_stop != Stop::None) break;
        if (is_true(verdict)) {
            if (!pending.ranges.empty() && pending.ranges.back().second == pos)
                pending.ranges.back().second = pos + step;
            else
                pending.ranges.emplace_back(pos, pos + step);
        }
    }
}

// ---- compose, collect, keep -----------------------------------------------------------

void native_compose(Value& result, Value* args, int) {
    const Value& v = args[0];
    if (v.type != TypeCode::Block) {
        result = v;
        return;
    }
    // The whole block is composed, from its head; nested blocks are left as they are.
    Series* s = series_of(v);
    Value out;
    make_block(out, s->length);
    for (int64_t i = 0; i < s->length; ++i) {
        Value cell = *cell_at(s, i);
        if (cell.type != TypeCode::Paren) {
            append_cell(series_of(out), cell);
            continue;
        }
        Value r;
        do_block(r, cell);
        if (r.type == TypeCode::Block && length_from_index(r) == 1)
            append_cell(series_of(out), *cells_at_index(r));
        else
            append_cell(series_of(out), r);
    }
    result = out;
}

void native_collect(Value& result, Value* args, int) {
    const Value& body = args[0];
    Value output;
    if (refinement_given(args, "into") && is_block_or_paren(refinement_arg(args, "into")))
        output = refinement_arg(args, "into");
    else
        make_block(output);
    if (is_cells(body)) {
        CollectScope scope;
        g_collect_buffer = output;
        g_collecting = true;
        Value ignored;
        do_block(ignored, body);
    }
    result = output;
}

void native_keep(Value& result, Value* args, int) {
    const Value& value = args[0];
    result = value;
    if (!g_collecting || !is_cells(g_collect_buffer)) return;
    Series* s = series_of(g_collect_buffer);
    GcVector<Value> items = items_to_insert(value, refinement_given(args, "only"));
    check_new_length(s, static_cast<int64_t>(items.size()));
    for (const Value& item : items) append_cell(s, item);
}

// ---- line-break marks ---------------------------------------------------------------

void native_new_line(Value& result, Value* args, int) {
    const Value& block = args[0];
    result = block;
    if (!is_cells(block)) return;
    bool mark = is_true(args[1]);
    Series* s = series_of(block);
    int64_t start = position_of(block);
    // One cell by default; /all marks every cell from the position, /skip every n-th.
    int64_t every = 0;
    if (refinement_given(args, "all")) every = 1;
    if (refinement_given(args, "skip")) {
        int64_t n = 0;
        if (whole_number(refinement_arg(args, "skip"), &n) && n > 0) every = n;
    }
    for (int64_t i = start; i < s->length; i += every) {
        Value& cell = s->data.cells[i];
        cell.flags =
            static_cast<uint8_t>(mark ? (cell.flags | kFlagNewLine) : (cell.flags & ~kFlagNewLine));
        if (every == 0) break;
    }
}

void native_new_line_q(Value& result, Value* args, int) {
    const Value& block = args[0];
    bool marked = is_cells(block) && position_of(block) < series_of(block)->length &&
                  (cells_at_index(block)->flags & kFlagNewLine) != 0;
    make_logic(result, marked);
}
