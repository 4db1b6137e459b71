// A growing byte buffer in collected memory that becomes a series without a copy: HTTP
// and FTP bodies of any size are received straight into the result.
#pragma once

#include <cstdint>

#include "core/series.h"

struct BodyBuffer {
    uint8_t* data = nullptr;
    int64_t length = 0;
    int64_t capacity = 0;
    bool failed = false;    // memory ran out; the body is lost
    int64_t mapped_to = 0;  // the room up to here has its pages mapped in
};

// Sizes an empty buffer for a body announced to hold `n` bytes, in collected memory, so
// that it becomes a series without a copy. False (and nothing changed) when the buffer is
// not empty or the memory cannot be had: the body then grows as it arrives.
bool body_expect(BodyBuffer& body, int64_t n);
// Makes room for `n` more bytes; false (and `failed` set) when memory cannot be had.
bool body_reserve(BodyBuffer& body, int64_t n);
// Before `n` bytes are written at the end: maps in the pages for them and a few megabytes
// more with one request, rather than taking a fault on each page as it is written.
void body_map_ahead(BodyBuffer& body, int64_t n);
// Appends `n` bytes, growing the room as needed; false (and `failed` set) when memory
// runs out.
bool body_append(BodyBuffer& body, const void* bytes, int64_t n);
// The bytes as a series of `kind` (Text or Bytes), without copying them.
Series* body_series(BodyBuffer& body, SeriesKind kind);
