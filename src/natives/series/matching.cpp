// Search equality, value hashing and the hashed cell set behind unique and the set
// operations. The hash never separates two values that either equality calls equal,
// so a lookup confirmed by the equality gives the same answer as a full scan.
#include "natives/series/matching.h"

#include <algorithm>
#include <cstring>

#include "core/series.h"
#include "core/symbols.h"
#include "scalar/compare.h"

namespace {

inline uint64_t mix(uint64_t h, uint64_t x) {
    uint64_t z = h ^ (x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

inline uint64_t hash_double(double d) {
    if (d == 0) d = 0;     // 0.0 and -0.0 are equal
    if (d != d) return 7;  // never equal to anything; any hash will do
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// Bytes hashed eight at a time, letters folded as fold_char folds them.
inline uint64_t hash_bytes(const uint8_t* p, int64_t n) {
    uint64_t h = 0xcbf29ce484222325ULL ^ static_cast<uint64_t>(n);
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        h = (h ^ fold_ascii_word(chunk)) * 0x9e3779b97f4a7c15ULL;
        h ^= h >> 29;
    }
    if (n > 0) {
        uint64_t chunk = load_short(p, static_cast<size_t>(n));
        h = (h ^ fold_ascii_word(chunk)) * 0x9e3779b97f4a7c15ULL;
        h ^= h >> 29;
    }
    return h;
}

// The instant of a date in seconds, the quantity date equality compares.
inline int64_t date_instant(const Value& v) {
    int64_t seconds = has_time(v) ? v.p.date.seconds : 0;
    uint64_t instant = static_cast<uint64_t>(v.p.date.day) * 86400 +
                       static_cast<uint64_t>(seconds) - static_cast<uint64_t>(v.extra * 60);
    return static_cast<int64_t>(instant);
}

uint64_t hash_at_depth(const Value& v, int depth) {
    // Integers and decimals can be equal to each other, so they share one tag.
    TypeCode tag = v.type == TypeCode::Decimal ? TypeCode::Integer : v.type;
    uint64_t h = static_cast<uint64_t>(tag) + 1;
    switch (v.type) {
        case TypeCode::None:
        case TypeCode::Unset:
            return h;
        case TypeCode::Integer:
            return mix(h, hash_double(static_cast<double>(v.p.i)));
        case TypeCode::Decimal:
            return mix(h, hash_double(v.p.d));
        case TypeCode::Char:
            return mix(h, static_cast<uint8_t>(fold_char(static_cast<char>(v.p.i))));
        case TypeCode::Logic:
        case TypeCode::Money:
        case TypeCode::Datatype:
            return mix(h, static_cast<uint64_t>(v.p.i));
        case TypeCode::Word:
        case TypeCode::SetWord:
        case TypeCode::GetWord:
        case TypeCode::LitWord:
        case TypeCode::Refinement:
            return mix(h, fold_of(v));
        case TypeCode::String:
        case TypeCode::Binary:
        case TypeCode::File:
        case TypeCode::Url:
        case TypeCode::Email:
        case TypeCode::Issue:
        case TypeCode::Tag:
            return mix(h, hash_bytes(bytes_at_index(v), length_from_index(v)));
        case TypeCode::Block:
        case TypeCode::Paren: {
            int64_t n = length_from_index(v);
            h = mix(h, static_cast<uint64_t>(n));
            // A few leading elements spread blocks well enough; nesting is cut short so a
            // block holding itself costs nothing extra.
            if (depth < 3) {
                const Value* cells = cells_at_index(v);
                for (int64_t i = 0; i < n && i < 8; ++i)
                    h = mix(h, hash_at_depth(cells[i], depth + 1));
            }
            return h;
        }
        case TypeCode::Tuple:
            h = mix(h, v.slot);
            for (uint32_t i = 0; i < v.slot && i < 16; ++i) h = mix(h, v.p.bytes[i]);
            return h;
        case TypeCode::Pair:
            return mix(mix(h, static_cast<uint64_t>(v.p.xy[0])), static_cast<uint64_t>(v.p.xy[1]));
        case TypeCode::Time:
            return mix(mix(h, static_cast<uint64_t>(v.p.time.seconds)),
                       static_cast<uint64_t>(v.p.time.nanos));
        case TypeCode::Date:
            return mix(h, static_cast<uint64_t>(date_instant(v)));
        default:
            return mix(h, reinterpret_cast<uintptr_t>(v.p.ptr.raw));
    }
}

}  // namespace

bool search_equal(const Value& element, const Value& value, bool case_sensitive) {
    if (value.type == TypeCode::Datatype) {
        if (element.type == datatype_code(value)) return true;
        return element.type == TypeCode::Datatype && element.p.i == value.p.i;
    }
    if (!case_sensitive && element.type == value.type) {
        if (value.type == TypeCode::Char)
            return fold_char(static_cast<char>(element.p.i)) ==
                   fold_char(static_cast<char>(value.p.i));
        if (is_text(value)) return equal_fold(text_from_index(element), text_from_index(value));
    }
    return values_equal(element, value, false);
}

uint64_t value_hash(const Value& v) {
    return hash_at_depth(v, 0);
}

// ---- CellSet ----------------------------------------------------------------------------

CellSet::CellSet(SetMatch match, size_t expected) : match_(match) {
    // `expected` is an upper bound (often far above the distinct count), so only a
    // moderate table is made up front; it doubles as cells arrive.
    expected = std::min<size_t>(expected, 4096);
    uint64_t size = 16;
    while (size < expected * 2) size <<= 1;
    slots_.assign(size, Slot{-1, 0});
    mask_ = size - 1;
    cells_.reserve(expected);
}

bool CellSet::matches(const Value& held, const Value& v) const {
    switch (match_) {
        case SetMatch::Lax:
            return values_equal(held, v, false);
        case SetMatch::Search:
            return search_equal(held, v, false);
        case SetMatch::SearchCase:
            return search_equal(held, v, true);
    }
    return false;
}

bool CellSet::contains(const Value& v) const {
    // A datatype searched for matches every held cell of that datatype.
    if (match_ != SetMatch::Lax && v.type == TypeCode::Datatype) {
        auto code = static_cast<uint64_t>(v.p.i);
        if (code < 64 && (types_held_ >> code & 1)) return true;
    }
    uint64_t h = value_hash(v);
    for (uint64_t i = h & mask_;; i = (i + 1) & mask_) {
        const Slot& slot = slots_[i];
        if (slot.at < 0) return false;
        if (slot.hash == h && matches(*cells_[slot.at], v)) return true;
    }
}

void CellSet::add(const Value& v, uint64_t h) {
    if ((cells_.size() + 1) * 2 > slots_.size()) grow();
    auto at = static_cast<int64_t>(cells_.size());
    cells_.push_back(&v);
    types_held_ |= uint64_t{1} << static_cast<unsigned>(v.type);
    uint64_t i = h & mask_;
    while (slots_[i].at >= 0) i = (i + 1) & mask_;
    slots_[i] = Slot{at, h};
}

void CellSet::grow() {
    std::vector<Slot> bigger(slots_.size() * 2, Slot{-1, 0});
    mask_ = bigger.size() - 1;
    for (const Slot& slot : slots_) {
        if (slot.at < 0) continue;
        uint64_t i = slot.hash & mask_;
        while (bigger[i].at >= 0) i = (i + 1) & mask_;
        bigger[i] = slot;
    }
    slots_.swap(bigger);
}

bool CellSet::insert_new(const Value& v) {
    if (contains(v)) return false;
    add(v, value_hash(v));
    return true;
}

void CellSet::insert_distinct(const Value& v) {
    uint64_t h = value_hash(v);
    for (uint64_t i = h & mask_;; i = (i + 1) & mask_) {
        const Slot& slot = slots_[i];
        if (slot.at < 0) break;
        if (slot.hash == h && values_equal(*cells_[slot.at], v, true)) return;
    }
    add(v, h);
}
