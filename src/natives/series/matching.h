// Element matching shared by find, select, unique and the set operations: the search
// equality, a hash consistent with it, and a hashed set of cells that answers "is an
// equal element already here?" without scanning every element.
#pragma once

#include <cstdint>
#include <vector>

#include "core/alloc.h"
#include "core/value.h"

// Does `element` (a cell of the searched series) match `value`?
//   - A datatype! value matches every element of that datatype (and an equal datatype).
//   - Without `case_sensitive`, two chars, or two texts of one datatype, match ignoring
//     letter case.
//   - Otherwise lax value equality decides.
bool search_equal(const Value& element, const Value& value, bool case_sensitive);

// A hash that equal values share under both lax equality and the search equality with
// or without letter case: texts and chars hash folded, integers hash as the decimal of
// the same value, blocks by their length and first elements.
uint64_t value_hash(const Value& v);

// How a CellSet decides that two cells are the same element.
enum class SetMatch {
    Lax,         // values_equal, lax: strings compare with letter case
    Search,      // search_equal without case
    SearchCase,  // search_equal with case
};

// A set of cells with hashed lookup. `contains(v)` answers whether some held cell
// matches `v` (held cells play the searched elements, `v` the searched value), which
// gives exactly what a scan over the held cells in order would give.
class CellSet {
  public:
    explicit CellSet(SetMatch match, size_t expected = 16);

    bool contains(const Value& v) const;
    // Adds `v`; answers false (and adds nothing) when an equal cell is already held.
    bool insert_new(const Value& v);
    // Adds `v` whatever it holds already.
    void insert(const Value& v);

    const GcVector<Value>& cells() const { return cells_; }

  private:
    void add(const Value& v, uint64_t hash);
    void grow();
    bool matches(const Value& held, const Value& v) const;

    SetMatch match_;
    GcVector<Value> cells_;
    std::vector<uint64_t> hashes_;  // parallel to cells_
    std::vector<int64_t> slots_;    // open addressing; -1 empty, else an index into cells_
    uint64_t mask_ = 0;
    uint64_t types_held_ = 0;  // one bit per datatype code of the held cells
};
