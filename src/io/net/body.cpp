// BodyBuffer: received bytes kept in collected memory until they become a series.
#include "io/net/body.h"

#include <algorithm>
#include <cstring>

#include "core/alloc.h"

namespace {

// Past this size a body grows eightfold at a time instead of doubling. The room beyond
// what arrives is never written, so the system does not back it with memory; what counts
// is that a large body is copied rarely (a doubling body is copied as many bytes again as
// it ends up holding, and every copy is written to fresh pages).
constexpr int64_t kLargeBody = int64_t{1} << 20;
// How far ahead of the data the pages of the room are mapped in.
constexpr int64_t kMapAhead = int64_t{8} << 20;

// Bodies arrive inside the HTTP library's callbacks, where no error may be raised: a
// refused allocation marks the body lost instead of raising no-memory.
uint8_t* collected_bytes(int64_t n) {
    // One byte more for the NUL that text series end with.
    return static_cast<uint8_t*>(GC_MALLOC_ATOMIC(static_cast<size_t>(n) + 1));
}

}  // namespace

bool body_expect(BodyBuffer& body, int64_t n) {
    if (body.failed || body.data || n <= 0) return false;
    uint8_t* bytes = collected_bytes(n);
    if (!bytes) return false;
    body.data = bytes;
    body.capacity = n;
    body.mapped_to = 0;
    return true;
}

bool body_reserve(BodyBuffer& body, int64_t n) {
    if (body.failed) return false;
    int64_t needed = body.length + n;
    if (needed <= body.capacity) return true;
    int64_t capacity = body.capacity < 16384 ? 16384 : body.capacity;
    while (capacity < needed) capacity *= capacity < kLargeBody ? 2 : 8;
    // When the generous size cannot be had, the least that serves.
    uint8_t* bigger = collected_bytes(capacity);
    if (!bigger && capacity > needed * 2) bigger = collected_bytes(capacity = needed * 2);
    if (!bigger) {
        body.failed = true;
        return false;
    }
    if (body.length) std::memcpy(bigger, body.data, static_cast<size_t>(body.length));
    if (body.data) gc_release_pages(body.data, static_cast<size_t>(body.capacity) + 1);
    body.data = bigger;
    body.capacity = capacity;
    body.mapped_to = body.length;  // the copy mapped those pages in
    return true;
}

void body_map_ahead(BodyBuffer& body, int64_t n) {
    if (body.length + n <= body.mapped_to) return;
    int64_t end = std::min(body.capacity, body.length + std::max(n, kMapAhead));
    if (end <= body.length) return;
    gc_populate_pages(body.data + body.length, static_cast<size_t>(end - body.length));
    body.mapped_to = end;
}

bool body_append(BodyBuffer& body, const void* bytes, int64_t n) {
    if (n <= 0) return !body.failed;  // nothing to copy, and an empty body may have no data yet
    if (!body_reserve(body, n)) return false;
    body_map_ahead(body, n);
    std::memcpy(body.data + body.length, bytes, static_cast<size_t>(n));
    body.length += n;
    return true;
}

Series* body_series(BodyBuffer& body, SeriesKind kind) {
    if (!body.data && !body_reserve(body, 1)) return nullptr;
    // Room the body did not use holds no memory (it may have been used before).
    gc_release_pages(body.data + body.length + 1, static_cast<size_t>(body.capacity - body.length));
    Series* s = gc_new<Series>();
    s->kind = kind;
    s->length = body.length;
    s->capacity = body.capacity;
    s->data.bytes = body.data;
    s->data.bytes[body.length] = 0;
    return s;
}
