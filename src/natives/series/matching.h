// Element matching shared by find, select, unique and the set operations: the search
// equality, a hash consistent with it, and a hashed set of cells that answers "is an
// equal element already here?" without scanning every element.
#pragma once

#include <cstdint>
#include <vector>

#include "core/alloc.h"
#include "core/fast_paths.h"
#include "core/value.h"

// Does `element` (a cell of the searched series) match `value`?
//   - A datatype! value matches every element of that datatype (and an equal datatype).
//   - Without `case_sensitive`, two chars, or two texts of one datatype, match ignoring
//     letter case.
//   - Otherwise lax value equality decides.
bool search_equal(const Value& element, const Value& value, bool case_sensitive);
// search_equal with the commonest answers inline: integers and words against their own
// datatype, and two datatypes that can never match (only an integer and a decimal cross
// datatypes, and a datatype! value matches elements of its datatype).
inline bool search_equal_inline(const Value& element, const Value& value, bool case_sensitive) {
    if (!kFastPaths) return search_equal(element, value, case_sensitive);
    TypeCode t = value.type;
    if (element.type == t) {
        if (t == TypeCode::Integer) return element.p.i == value.p.i;
        if (is_any_word(value)) return fold_of(element) == fold_of(value);
    } else if (t != TypeCode::Datatype) {
        auto numeric = [](TypeCode c) { return c == TypeCode::Integer || c == TypeCode::Decimal; };
        if (!numeric(t) || !numeric(element.type)) return false;
    }
    return search_equal(element, value, case_sensitive);
}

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
// Cells are held by address: they must stay where they are (in the blocks the native was
// given) while the set is in use.
class CellSet {
  public:
    explicit CellSet(SetMatch match, size_t expected = 16);

    bool contains(const Value& v) const;
    // Adds `v`; answers false (and adds nothing) when an equal cell is already held.
    bool insert_new(const Value& v);
    // Adds `v` unless a cell that matches exactly what `v` matches is held already (a
    // strictly equal one): enough for a set that is only asked what it contains, and it
    // keeps heavy repetition from lengthening the lookups.
    void insert_distinct(const Value& v);

  private:
    struct Slot {
        int64_t at;  // index into cells_, -1 when empty
        uint64_t hash;
    };
    void add(const Value& v, uint64_t hash);
    void grow();
    bool matches(const Value& held, const Value& v) const;

    SetMatch match_;
    GcVector<const Value*> cells_;  // collected memory: the collector sees the cells
    std::vector<Slot> slots_;       // open addressing, linear probing
    uint64_t mask_ = 0;
    uint64_t types_held_ = 0;  // one bit per datatype code of the held cells
};
