// BodyBuffer: received bytes kept in collected memory until they become a series.
#include "io/net/body.h"

#include <cstring>

#include "core/alloc.h"

bool body_reserve(BodyBuffer& body, int64_t n) {
    if (body.failed) return false;
    int64_t needed = body.length + n;
    if (needed <= body.capacity) return true;
    int64_t capacity = body.capacity < 16384 ? 16384 : body.capacity;
    while (capacity < needed) capacity *= 2;
    // One byte more for the NUL that text series end with.
    // Bodies arrive inside the HTTP library's callbacks, where no error may be raised: a
    // refused allocation marks the body lost instead of raising no-memory.
    auto* bigger = static_cast<uint8_t*>(GC_MALLOC_ATOMIC(static_cast<size_t>(capacity) + 1));
    if (!bigger) {
        body.failed = true;
        return false;
    }
    if (body.length) std::memcpy(bigger, body.data, static_cast<size_t>(body.length));
    if (body.data) gc_release_pages(body.data, static_cast<size_t>(body.capacity) + 1);
    body.data = bigger;
    body.capacity = capacity;
    return true;
}

bool body_append(BodyBuffer& body, const void* bytes, int64_t n) {
    if (!body_reserve(body, n)) return false;
    std::memcpy(body.data + body.length, bytes, static_cast<size_t>(n));
    body.length += n;
    return true;
}

Series* body_series(BodyBuffer& body, SeriesKind kind) {
    if (!body.data && !body_reserve(body, 1)) return nullptr;
    Series* s = gc_new<Series>();
    s->kind = kind;
    s->length = body.length;
    s->capacity = body.capacity;
    s->data.bytes = body.data;
    s->data.bytes[body.length] = 0;
    return s;
}
