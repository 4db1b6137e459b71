// A growing byte buffer in collected memory that becomes a series without a copy: HTTP
// and FTP bodies of any size are received straight into the result.
#pragma once

#include <cstdint>

#include "core/series.h"

struct BodyBuffer {
    uint8_t* data = nullptr;
    int64_t length = 0;
    int64_t capacity = 0;
    bool failed = false;  // memory ran out; the body is lost
};

// Makes room for `n` more bytes in advance (a known content length); false when memory
// cannot be had.
bool body_reserve(BodyBuffer& body, int64_t n);
// Appends `n` bytes, doubling the room as needed; false (and `failed` set) when memory
// runs out.
bool body_append(BodyBuffer& body, const void* bytes, int64_t n);
// The bytes as a series of `kind` (Text or Bytes), without copying them.
Series* body_series(BodyBuffer& body, SeriesKind kind);
