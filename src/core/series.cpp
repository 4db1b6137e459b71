// Series storage: creation, geometric growth, insertion and removal.
#include "core/series.h"

#include <algorithm>
#include <cstring>

#include "core/alloc.h"

namespace {

// Text reserves one byte past the capacity for the NUL, so a text of capacity 100 takes 101 bytes
// while a byte series of the same capacity takes 100.
size_t data_bytes(SeriesKind kind, int64_t capacity) {
    if (kind == SeriesKind::Cells) return static_cast<size_t>(capacity) * sizeof(Value);
    return static_cast<size_t>(capacity) + (kind == SeriesKind::Text ? 1 : 0);
}

void* alloc_data(SeriesKind kind, int64_t capacity) {
    size_t n = data_bytes(kind, capacity);
    return kind == SeriesKind::Cells ? gc_alloc(n) : gc_alloc_atomic(n);
}

// The write at `length` stays in bounds because length never exceeds capacity and data_bytes gave
// text one spare byte.
void terminate(Series* s) {
    if (s->kind == SeriesKind::Text) s->data.bytes[s->length] = 0;
}

// Old data areas at least this large give their pages back when a series grows.
constexpr size_t kReleasedArea = size_t{1} << 20;
// New areas at least this large are not cleared by the collector first (cells) and have
// their pages mapped in one request.
constexpr size_t kUnclearedArea = size_t{64} << 10;

size_t element_size(const Series* s) {
    return s->kind == SeriesKind::Cells ? sizeof(Value) : 1;
}

}  // namespace

// A capacity of 0 or less becomes 1, so every series has a data area and grow_capacity's doubling
// can make progress.
Series* new_series(SeriesKind kind, int64_t capacity) {
    if (capacity < 1) capacity = 1;
    Series* s = gc_new<Series>();
    s->kind = kind;
    s->length = 0;
    s->capacity = capacity;
    s->data.bytes = static_cast<uint8_t*>(alloc_data(kind, capacity));
    if (kind == SeriesKind::Text) s->data.bytes[0] = 0;
    return s;
}

// Data areas up to this size share one block with their series header.
constexpr size_t kInlineData = 128;

Series* new_series_for(SeriesKind kind, int64_t length) {
    int64_t capacity = length < 1 ? 1 : length;
    size_t data = data_bytes(kind, capacity);
    // For example, text of length 100 needs 101 bytes and fits beside the header, while length 200
    // needs 201 bytes and gets its own area.
    if (data > kInlineData) return new_series(kind, capacity);
    static_assert(sizeof(Series) % alignof(Value) == 0);
    auto* block = static_cast<unsigned char*>(gc_alloc(sizeof(Series) + data));
    auto* s = reinterpret_cast<Series*>(block);
    s->kind = kind;
    s->capacity = capacity;
    s->data.bytes = block + sizeof(Series);  // zero-filled: text ends, cells are none
    return s;
}

// Capacity doubles until it reaches `needed`: from 3 with 10 needed it goes 6, then 12.
void grow_capacity(Series* s, int64_t needed) {
    int64_t capacity = s->capacity;
    while (capacity < needed) capacity *= 2;
    size_t bytes = data_bytes(s->kind, capacity);
    size_t used = data_bytes(s->kind, s->length);
    void* data;
    // Only the cells past `used` are zeroed, so all cells beyond the length read as none, as they
    // would in a cleared area.
    if (s->kind == SeriesKind::Cells && bytes >= kUnclearedArea) {
        // Written once: the cells in use are copied, the rest become none.
        data = gc_alloc_uncleared(bytes);
        gc_populate_pages(data, bytes);
        std::memset(static_cast<uint8_t*>(data) + used, 0, bytes - used);
    } else {
        data = alloc_data(s->kind, capacity);
        // Bytes beyond the copy are written as the series fills, page by page.
        if (used >= kUnclearedArea) gc_populate_pages(data, used);
    }
    // Only the elements in use are copied, not the text NUL, which terminate writes again at the
    // end.
    std::memcpy(data, s->data.bytes, used);
    size_t old_bytes = data_bytes(s->kind, s->capacity);
    // Smaller old areas are left alone.
    if (old_bytes >= kReleasedArea) gc_release_pages(s->data.bytes, old_bytes);
    s->data.bytes = static_cast<uint8_t*>(data);
    s->capacity = capacity;
    terminate(s);
}

// Returns the new cell's index, the length before the append.
int64_t append_cell(Series* s, const Value& v) {
    note_edit(s, SeriesEdit::Append);
    grow(s, s->length + 1);
    s->data.cells[s->length] = v;
    return s->length++;
}

void append_byte(Series* s, uint8_t b) {
    note_edit(s, SeriesEdit::Append);
    grow(s, s->length + 1);
    s->data.bytes[s->length++] = b;
    terminate(s);
}

void append_bytes(Series* s, const void* bytes, int64_t n) {
    if (n <= 0) return;
    note_edit(s, SeriesEdit::Append);
    grow(s, s->length + n);
    std::memcpy(s->data.bytes + s->length, bytes, static_cast<size_t>(n));
    s->length += n;
    terminate(s);
}

void append_text(Series* s, const char* text) {
    append_bytes(s, text, std::strlen(text));
}

int64_t open_gap(Series* s, int64_t position, int64_t n) {
    position = std::clamp<int64_t>(position, 0, s->length);
    if (n <= 0) return position;
    // Inserting at the tail moves nothing, so watchers are told it is an append.
    note_edit(s, position < s->length ? SeriesEdit::Reshape : SeriesEdit::Append);
    grow(s, s->length + n);
    size_t size = element_size(s);
    uint8_t* base = s->data.bytes;
    // The ranges overlap, hence memmove. With length 5, position 3 and n 2, elements 3 and 4 move
    // to 5 and 6 and the length becomes 7.
    if (position < s->length)
        std::memmove(base + (position + n) * size, base + position * size,
                     static_cast<size_t>(s->length - position) * size);
    // Cell gaps are set to none; byte gaps keep whatever the area held.
    if (s->kind == SeriesKind::Cells) {
        if (n == 1)
            s->data.cells[position] = Value{};
        else
            std::memset(static_cast<void*>(s->data.cells + position), 0, n * sizeof(Value));
    }
    s->length += n;
    terminate(s);
    return position;
}

void insert_cell(Series* s, int64_t position, const Value& v) {
    // The clamped position returned by open_gap is where the value goes, not the caller's
    // position.
    position = open_gap(s, position, 1);
    s->data.cells[position] = v;
}

void insert_byte(Series* s, int64_t position, uint8_t b) {
    position = open_gap(s, position, 1);
    s->data.bytes[position] = b;
}

// For example, length 10, position 8 and count 5 clamps the count to 2 and leaves length 8. When
// nothing is removed, watchers are not notified.
int64_t remove_range(Series* s, int64_t position, int64_t count) {
    if (position < 0) position = 0;
    if (position >= s->length) return s->length;
    count = std::min(count, s->length - position);
    if (count <= 0) return s->length;
    note_edit(s, SeriesEdit::Reshape);
    size_t size = element_size(s);
    uint8_t* base = s->data.bytes;
    std::memmove(base + position * size, base + (position + count) * size,
                 static_cast<size_t>(s->length - position - count) * size);
    s->length -= count;
    if (s->kind == SeriesKind::Cells)  // keep dropped cells from pinning memory
        std::memset(static_cast<void*>(s->data.cells + s->length), 0, count * sizeof(Value));
    terminate(s);
    return s->length;
}

void set_length(Series* s, int64_t length) {
    if (length < 0) length = 0;
    // Shrinking is reported as a reshape and lengthening as an append, matching how the elements
    // before the new tail are affected.
    note_edit(s, length < s->length ? SeriesEdit::Reshape : SeriesEdit::Append);
    grow(s, length);
    // New cells become none; new bytes in byte series are not cleared.
    if (s->kind == SeriesKind::Cells && length > s->length)
        std::memset(static_cast<void*>(s->data.cells + s->length), 0,
                    (length - s->length) * sizeof(Value));
    s->length = length;
    terminate(s);
}
