// An index kept beside a block that is searched again and again (a block used as a
// dictionary): for each element's hash, the positions holding it in ascending order. A
// search asks it for the candidates at or after its start and confirms each with the
// search equality, so the first match it reports is the one a scan would find.
//
// The index is built after a few searches of the same block and kept up to date through
// note_edit: elements appended are indexed at the next search, overwritten ones are
// hashed again, and any other change (insertion, removal, reordering) drops it. Texts and
// binaries held in an indexed block are watched as keys: a change to one drops every index.
#pragma once

#include <cstdint>

#include "core/value.h"

// The first position p >= `from`, with (p - from) a multiple of `skip`, whose element
// matches `value` under the search equality, as a forward scan of the block `series`
// would find it. Answers false when no index serves this search (the caller scans);
// otherwise sets *position (-1 when nothing matches).
bool indexed_find(Series* series, int64_t from, int64_t skip, const Value& value,
                  bool case_sensitive, int64_t* position);
