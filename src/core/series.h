// Series storage: the growable array behind every string, binary, block and bitset.
// Values share a series by pointer; every holder sees changes made through another.
#pragma once

#include <cstdint>

#include "core/value.h"

enum class SeriesKind : uint8_t {
    Bytes = 3,   // raw bytes, no terminator (binary!, bitset!)
    Text = 5,    // bytes with a NUL after the last element (string! and the other texts)
    Cells = 10,  // Value cells (block!, paren!, the path kinds)
};

struct Series {
    SeriesKind kind;
    bool tail_newline : 1;  // set by the scanner on the block it returns; read by mold
    // Someone keeps something derived from this series' contents: a block searched as a
    // dictionary has an index beside it, a text or binary is a key in such an index.
    // Every change made in place to an existing series reports itself through note_edit.
    bool watched : 1;
    // For a block scanned from a script file: the file's entry in the source table (0: none)
    // and where the block's first value starts in its text (see text/source_origin.h).
    uint16_t origin_file;
    uint32_t origin_offset;
    int64_t length;    // elements in use (the NUL of text is not counted)
    int64_t capacity;  // elements the data area holds (at least 1)
    union {
        uint8_t* bytes;
        Value* cells;
    } data;
};

// How a series changed in place, as note_edit reports it.
enum class SeriesEdit : uint8_t {
    Append,     // elements added at the tail, nothing before them moved
    Overwrite,  // elements [from, from + count) replaced; length and positions unchanged
    Reshape,    // anything else: elements inserted, removed, moved or reordered
};
void note_watched_edit(Series* s, SeriesEdit edit, int64_t from, int64_t count);
// Call before or after every in-place change of a series that existed before the native
// ran (a series the native has just made is watched by nobody).
inline void note_edit(Series* s, SeriesEdit edit, int64_t from = 0, int64_t count = 0) {
    if (__builtin_expect(s->watched, 0)) note_watched_edit(s, edit, from, count);
}

// A fresh series with room for `capacity` elements (1 when it is 0 or less), length 0.
// Text series start with a NUL; cell series start as none cells.
Series* new_series(SeriesKind kind, int64_t capacity);
// The same, for a series about to be filled with exactly `length` elements: series are
// made by the thousand (object fields, scanned blocks) and are mostly short, so a small
// data area goes in the header's block, one allocation instead of two. Growing later
// moves the data to an area of its own as usual (the first one stays part of the block,
// unused).
Series* new_series_for(SeriesKind kind, int64_t length);

// Makes room for `needed` elements, doubling the capacity until it suffices.
void grow_capacity(Series* s, int64_t needed);
inline void grow(Series* s, int64_t needed) {
    if (s->capacity < needed) grow_capacity(s, needed);
}

int64_t append_cell(Series* s, const Value& v);
void append_byte(Series* s, uint8_t b);
void append_bytes(Series* s, const void* bytes, int64_t n);
void append_text(Series* s, const char* text);

// Clamps `position` into 0..length and inserts one element there.
void insert_cell(Series* s, int64_t position, const Value& v);
void insert_byte(Series* s, int64_t position, uint8_t b);
// Opens a gap of `n` elements at `position` (clamped); the gap's contents are undefined
// for byte series and none for cell series. Returns the clamped position.
int64_t open_gap(Series* s, int64_t position, int64_t n);

// Removes up to `count` elements from `position`; returns the new length.
int64_t remove_range(Series* s, int64_t position, int64_t count);

// Sets the length (growing when needed) and keeps the text terminator.
void set_length(Series* s, int64_t length);

inline Value* cell_at(Series* s, int64_t i) {
    return s->data.cells + i;
}
inline bool is_byte_kind(const Series* s) {
    return s->kind != SeriesKind::Cells;
}

// Element count of a series value from its index (0 when the index is past the tail).
inline int64_t length_from_index(const Value& v) {
    int64_t n = series_of(v)->length - index_of(v);
    return n > 0 ? n : 0;
}
// Pointer to the first byte / cell at the value's index. Callers check the length first.
inline uint8_t* bytes_at_index(const Value& v) {
    return series_of(v)->data.bytes + index_of(v);
}
inline Value* cells_at_index(const Value& v) {
    return series_of(v)->data.cells + index_of(v);
}
inline std::string_view text_from_index(const Value& v) {
    return {reinterpret_cast<const char*>(bytes_at_index(v)),
            static_cast<size_t>(length_from_index(v))};
}
